/*
 * Fills a DeviceState with its starting values and tells which dirty groups a render state belongs
 * to. Both jobs work on plain data and make no GL calls. SetDefaultState reports no dirty bits, so
 * code that resets a live state has to mark the groups itself. RenderStateGroup returns a mask
 * that may hold several bits, for states that feed more than one group.
 */
#include "platform/d3d9/state.h"

#include <cstring>

namespace platform::d3d9 {

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

namespace {
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
}  // namespace

// Zeroes each table before writing the defaults, so a state not named below ends at 0 whatever it
// held before. The viewport is not touched and keeps the caller's value.
void SetDefaultState(DeviceState& s, bool autoDepth) {
    s.renderStates.fill(0);
    auto& rs = s.renderStates;
    rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_DITHERENABLE] = FALSE;
    rs[D3DRS_ALPHABLENDENABLE] = FALSE;
    rs[D3DRS_SPECULARENABLE] = FALSE;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_NORMALIZENORMALS] = FALSE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_CLIPPLANEENABLE] = 0;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (unsigned i = 0; i < limits::Stages; ++i) {
        auto& ts = s.stageStates[i];
        ts.fill(0);
        // Only stage 0 starts enabled. Stage 1 is disabled, and in Direct3D the first disabled
        // colour stage ends the cascade.
        ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with its own coordinate set: stage 3 reads set 3.
        ts[D3DTSS_TEXCOORDINDEX] = i;
        ts[D3DTSS_BUMPENVLSCALE] = FloatBits(0.0f);
        ts[D3DTSS_BUMPENVLOFFSET] = FloatBits(0.0f);
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;

        auto& ss = s.samplerStates[i];
        ss.fill(0);
        ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_BORDERCOLOR] = 0;
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXMIPLEVEL] = 0;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.world = s.view = s.projection = IdentityMatrix();
    s.textureMatrices.fill(IdentityMatrix());
    s.material = D3DMATERIAL9{};
    for (auto& l : s.lights) {
        l = D3DLIGHT9{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        // Every light gets usable values, a white one shining along +z, but none is lit until
        // lightEnabled is set for it.
        l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        l.Direction = {0.0f, 0.0f, 1.0f};
    }
    s.lightEnabled.fill(false);
    for (auto& p : s.clipPlanes) p = {0.0f, 0.0f, 0.0f, 0.0f};
    s.fvf = 0;
}

std::uint32_t RenderStateGroup(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_BLENDOP:
        case D3DRS_COLORWRITEENABLE:
            return dirty::Blend;
        case D3DRS_ZENABLE:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ZFUNC:
            return dirty::DepthStencil;
        case D3DRS_CULLMODE:
        case D3DRS_FILLMODE:
        case D3DRS_DITHERENABLE:
        case D3DRS_MULTISAMPLEANTIALIAS:
            return dirty::Raster;
        case D3DRS_CLIPPLANEENABLE:
            // Clip planes need both a GL enable and a vertex stage built for them, so one change
            // marks two groups.
            return dirty::Raster | dirty::FixedVertex;
        case D3DRS_SHADEMODE:
            return dirty::FixedVertex | dirty::FixedPixel;
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
        case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE:
            return dirty::FixedVertex;
        case D3DRS_SPECULARENABLE:
            return dirty::FixedVertex | dirty::FixedPixel;
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAFUNC:
            return dirty::FixedPixel | dirty::FixedConstants;
        case D3DRS_ALPHAREF:
        case D3DRS_AMBIENT:
        case D3DRS_TEXTUREFACTOR:
            return dirty::FixedConstants;
        default:
            // A state not listed belongs to no group, and changing it marks nothing. A state newly
            // used by the drawing code needs a case above, or its changes will not reach GL.
            return 0;
    }
}

}  // namespace platform::d3d9
