// The draw path: Clear, the Draw* calls, and PrepareDraw, which sends the dirty state
// groups to GL through the device's second cache of what GL already has.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/d3d9/device.h"
#include "platform/d3d9/program.h"

namespace platform::d3d9 {

// Turns recorded Direct3D 9 state into GL calls for clears and draws. A draw call checks its
// arguments, makes the context current and calls PrepareDraw, which builds the shader keys, finds
// a program and a vertex array, checks the vertex range and then applies framebuffer, raster
// state, textures and constants. dirtyMask tells which state groups to look at again, while
// glState remembers what GL holds so that equal values are not resent. Constants and user-pointer
// vertices go through StreamBuffers, whose generation count shows when earlier data was lost.
void StreamBuffer::Create(GLenum target, std::size_t bytes, std::size_t align) {
    buffer = gl::Buffer::Create();
    size = bytes;
    alignment = align;
    head = 0;
    glNamedBufferData(buffer.get(), GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
}

// Appends behind the last write, so bytes that earlier draws still read stay untouched until a
// wrap. With no buffer, or when growth would pass the size limit, nothing is written and SIZE_MAX
// comes back.
std::size_t StreamBuffer::Write(const void* data, std::size_t bytes, std::size_t align) {
    if (align == 0) align = alignment;
    if (!buffer) return SIZE_MAX;
    if (bytes > size) {
        // Grow to the next power of two that holds the write.
        std::size_t grown = size;
        while (grown < bytes) grown *= 2;
        // The limit is tested on the doubled size, not on the request, and before size changes, so
        // a refused write leaves the stream as it was.
        if (grown > limits::MaxResourceBytes) return SIZE_MAX;
        size = grown;
        head = size;  // forces the wrap below, which allocates the new store
    }
    // Rounds up by division instead of masking, because align can be a vertex stride such as 24,
    // which is not a power of two. With head 100 and align 24 the write starts at 120.
    std::size_t offset = (head + align - 1) / align * align;
    if (offset + bytes > size) {
        // Fresh storage: draws still reading the old one keep it until they finish.
        glNamedBufferData(buffer.get(), GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
        // Users of the stream compare this count with the one they stored to learn that their
        // offsets point into the discarded store, so a reallocation must always raise it.
        ++generation;
        offset = 0;
    }
    glNamedBufferSubData(buffer.get(), GLintptr(offset), GLsizeiptr(bytes), data);
    head = offset + bytes;
    return offset;
}

// Walks the fields in the fixed order in which an FVF vertex stores them, so each offset is the
// sum of the sizes before it. XYZ with diffuse and one 2-float set gives position at 0, diffuse at
// 12, texture at 16 and stride 24. valid turns true at the very end; an early return leaves a
// partly filled layout that callers must reject.
FvfLayout DecodeFvf(DWORD fvf) {
    FvfLayout l;
    UINT offset;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            l.positionSize = 3;
            break;
        case D3DFVF_XYZRHW:
            l.positionSize = 4;
            break;
        default:
            return l;  // blend weights and untransformed-less formats are not drawn
    }
    offset = l.positionSize * 4;
    if (fvf & D3DFVF_NORMAL) {
        if (l.positionSize == 4) return l;  // pre-transformed vertices carry no normal
        l.normal = int(offset);
        offset += 12;
    }
    // The point size takes up its 4 bytes so that later offsets stay right, but no attribute is
    // recorded for it.
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = int(offset);
        offset += 4;
    }
    l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The arrays hold eight sets while the count field can state more, so this check must come
    // before the loop.
    if (l.texSets > 8) return l;
    for (unsigned i = 0; i < l.texSets; ++i) {
        // The two-bit size codes are not in numeric order: 0 means two floats, 1 three, 2 four and
        // 3 one. A format that leaves the bits clear therefore gets two-float coordinates.
        static const unsigned sizes[4] = {2, 3, 4, 1};
        l.texSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = int(offset);
        offset += l.texSize[i] * 4;
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

namespace {

// Vectors are rows here, as in Direct3D, so Multiply(world, view) applies world first and view
// second. Swapping the arguments changes the order of the transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

// Inverse by cofactors; a singular matrix gives the identity (normals then pass unchanged).
D3DMATRIX Inverse(const D3DMATRIX& mat) {
    // Views the matrix as 16 floats in row order, so m[r * 4 + c] is element [r][c]. Each inv
    // entry is the cofactor of the transposed position, which makes inv / det the inverse with no
    // transpose afterwards.
    const float* m = &mat.m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m, whose cofactors already stand in the first column of inv.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Just an exact zero or a non-finite determinant is refused. A nearly singular matrix is still
    // divided and can give very large entries.
    if (det == 0.0f || !std::isfinite(det)) return IdentityMatrix();
    D3DMATRIX r;
    for (int i = 0; i < 16; ++i) (&r.m[0][0])[i] = inv[i] / det;
    return r;
}

D3DMATRIX Transpose(const D3DMATRIX& a) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

// Unpacks the A, R, G, B bytes, highest first, into floats in R, G, B, A order. 0x80FF0000 gives
// 1, 0, 0 and about 0.502.
void ColourOf(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

void CopyColour(const D3DCOLORVALUE& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Some states are stored as DWORDs although their value is a float, so the bits are copied
// unchanged. 0x3F800000 becomes 1.0, where a numeric cast would give 1065353216.
float FloatOf(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool IsBumpOp(DWORD op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// The vertex count is primitives * perPrimitive + extra. Lists need a full set of vertices for
// each primitive, while strips and fans add one per primitive to the shared first ones: ten
// triangles take 30 vertices as a list and 12 as a strip.
struct PrimitiveInfo {
    GLenum mode;
    UINT perPrimitive;
    UINT extra;
};

// Indexed by D3DPRIMITIVETYPE.
constexpr PrimitiveInfo Primitives[] = {
    {0, 0, 0},                  // 0: not a primitive type
    {GL_POINTS, 1, 0},          // D3DPT_POINTLIST
    {GL_LINES, 2, 0},           // D3DPT_LINELIST
    {GL_LINE_STRIP, 1, 1},      // D3DPT_LINESTRIP
    {GL_TRIANGLES, 3, 0},       // D3DPT_TRIANGLELIST
    {GL_TRIANGLE_STRIP, 1, 2},  // D3DPT_TRIANGLESTRIP
    {GL_TRIANGLE_FAN, 1, 2},    // D3DPT_TRIANGLEFAN
};
// Stops the build when an entry is missing or added, since VertexCount indexes the table directly
// with the primitive type.
static_assert(sizeof(Primitives) / sizeof(Primitives[0]) == D3DPT_TRIANGLEFAN + 1);

// Bounds the product in VertexCount: three times this value is 3145725, well inside 32 bits and
// inside the signed counts that GL takes.
constexpr UINT MaxPrimitives = 0xFFFFF;

// Returns false and leaves the outputs unset for an unknown type or too many primitives. Zero
// primitives pass, though a triangle strip then still yields a count of 2, so the draw calls test
// for zero themselves.
bool VertexCount(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* count) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || primitives > MaxPrimitives)
        return false;
    const PrimitiveInfo& p = Primitives[type];
    *mode = p.mode;
    *count = primitives * p.perPrimitive + p.extra;
    return true;
}

// Indexed by D3DBLEND.
constexpr GLenum BlendFactors[] = {
    GL_ONE,                  // 0: not a blend value
    GL_ZERO,                 // D3DBLEND_ZERO
    GL_ONE,                  // D3DBLEND_ONE
    GL_SRC_COLOR,            // D3DBLEND_SRCCOLOR
    GL_ONE_MINUS_SRC_COLOR,  // D3DBLEND_INVSRCCOLOR
    GL_SRC_ALPHA,            // D3DBLEND_SRCALPHA
    GL_ONE_MINUS_SRC_ALPHA,  // D3DBLEND_INVSRCALPHA
    GL_DST_ALPHA,            // D3DBLEND_DESTALPHA
    GL_ONE_MINUS_DST_ALPHA,  // D3DBLEND_INVDESTALPHA
    GL_DST_COLOR,            // D3DBLEND_DESTCOLOR
    GL_ONE_MINUS_DST_COLOR,  // D3DBLEND_INVDESTCOLOR
    GL_SRC_ALPHA_SATURATE,   // D3DBLEND_SRCALPHASAT
};
// The table ends at SRCALPHASAT; a larger D3DBLEND value goes through Lookup and becomes GL_ONE.
static_assert(sizeof(BlendFactors) / sizeof(BlendFactors[0]) == D3DBLEND_SRCALPHASAT + 1);

// Indexed by D3DBLENDOP.
constexpr GLenum BlendOps[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                               GL_MIN,      GL_MAX};
static_assert(sizeof(BlendOps) / sizeof(BlendOps[0]) == D3DBLENDOP_MAX + 1);

// Indexed by D3DCMPFUNC.
constexpr GLenum CompareFuncs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
static_assert(sizeof(CompareFuncs) / sizeof(CompareFuncs[0]) == D3DCMP_ALWAYS + 1);

// Indexed by D3DTEXTUREADDRESS.
constexpr GLenum AddressModes[] = {GL_REPEAT,        GL_REPEAT,          GL_MIRRORED_REPEAT,
                                   GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_MIRROR_CLAMP_TO_EDGE};
static_assert(sizeof(AddressModes) / sizeof(AddressModes[0]) == D3DTADDRESS_MIRRORONCE + 1);

// Entry 0 doubles as the fallback, so an out-of-range state value cannot read past the table: a
// compare function of 9 gives GL_ALWAYS and an address mode of 6 gives GL_REPEAT.
template <std::size_t N>
GLenum Lookup(const GLenum (&table)[N], DWORD value) {
    return value < N ? table[value] : table[0];
}

}  // namespace

// Stores the plain pointer and takes no reference here. The dirty groups make the next draw
// rebuild its keys, because an effect program is given texture outputs for all stages while the
// fixed pipeline gets those in use.
void Device::SetShaderProgram(ShaderProgram* program) {
    if (userProgram == program) return;
    userProgram = program;
    dirtyMask |= dirty::FixedVertex | dirty::FixedPixel | dirty::Textures;
}

// Reduces the vertex format and the states to what shapes the generated vertex shader, so that
// draws differing just in constants share one program. Settings without effect are not copied,
// such as the material sources while lighting is off, as they would multiply programs for nothing.
VertexKey Device::BuildVertexKey(const FvfLayout& l, unsigned texOutputs) const {
    VertexKey k;
    const auto& rs = state.renderStates;
    k.rhw = l.positionSize == 4;
    k.hasNormal = l.normal >= 0;
    k.hasDiffuse = l.diffuse >= 0;
    k.hasSpecular = l.specular >= 0;
    k.texSets = std::uint8_t(l.texSets);
    for (unsigned i = 0; i < l.texSets; ++i) k.texSetSize[i] = std::uint8_t(l.texSize[i]);
    // Pre-transformed vertices already carry screen positions and final colours, so lighting is
    // off for them whatever the render state says.
    k.lighting = rs[D3DRS_LIGHTING] && !k.rhw;
    if (k.lighting) {
        k.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
        k.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        k.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
        // Picks where a lit colour comes from. A source naming a vertex colour that the format
        // lacks falls back to the material, as does a value beyond COLOR2; with COLORVERTEX off
        // the material is used throughout.
        auto source = [&](D3DRENDERSTATETYPE s) -> std::uint8_t {
            DWORD v = rs[D3DRS_COLORVERTEX] ? rs[s] : D3DMCS_MATERIAL;
            if (v == D3DMCS_COLOR1 && !k.hasDiffuse) v = D3DMCS_MATERIAL;
            if (v == D3DMCS_COLOR2 && !k.hasSpecular) v = D3DMCS_MATERIAL;
            return std::uint8_t(v > D3DMCS_COLOR2 ? D3DMCS_MATERIAL : v);
        };
        k.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
        k.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
        k.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
        k.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
        // Enabled lights are packed in index order: with lights 0 and 3 on, their types land in
        // slots 0 and 1. ApplyConstants packs the light constants the same way, and the two loops
        // must stay in step.
        for (unsigned i = 0; i < limits::Lights; ++i)
            if (state.lightEnabled[i])
                k.lightTypes[k.lightCount++] = std::uint8_t(state.lights[i].Type);
    }
    k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    k.clipMask = k.rhw ? 0 : std::uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    k.texOutputs = std::uint8_t(texOutputs);
    for (unsigned i = 0; i < texOutputs; ++i) {
        DWORD tci = state.stageStates[i][D3DTSS_TEXCOORDINDEX];
        DWORD ttff = state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS];
        VertexTexOutput& t = k.tex[i];
        t.source = std::uint8_t(std::min<DWORD>(tci & 0xFFFF, 7));
        // The low half of the state selects a coordinate set, the high half a way to generate
        // coordinates. Modes beyond 3 fall back to 0, which reads the set itself.
        DWORD gen = tci >> 16;
        t.gen = std::uint8_t(gen <= 3 ? gen : 0);
        // Mode 2 is the camera-space position and needs no normal, so it is the one generated mode
        // kept when the format has none.
        if (t.gen != 0 && !k.rhw && !k.hasNormal && t.gen != 2) t.gen = 1;  // reads a zero normal
        DWORD count = ttff & 0xFF;
        t.count = std::uint8_t(count <= 4 ? count : 0);
        // Projection needs a valid coordinate count. BuildFragmentKey tests the same range of 1 to
        // 4, so both shaders agree on which stages are projected.
        t.projected = (ttff & D3DTTFF_PROJECTED) && t.count > 0;
    }
    return k;
}

// Walks the stages in order and stops at the first whose colour operation is disabled or outside
// the supported range; later stages are ignored even if they are set. stageCount then tells
// BuildDrawKeys how many texture outputs the vertex shader must supply.
FragmentKey Device::BuildFragmentKey() const {
    FragmentKey k;
    const auto& rs = state.renderStates;
    DWORD previousOp = D3DTOP_DISABLE;
    for (unsigned i = 0; i < limits::Stages; ++i) {
        const auto& ts = state.stageStates[i];
        DWORD colorOp = ts[D3DTSS_COLOROP];
        if (colorOp == D3DTOP_DISABLE || colorOp < D3DTOP_DISABLE || colorOp > D3DTOP_DOTPRODUCT3)
            break;
        StageKey& st = k.stages[i];
        DWORD c1 = ts[D3DTSS_COLORARG1], c2 = ts[D3DTSS_COLORARG2];
        DWORD alphaOp = ts[D3DTSS_ALPHAOP], a1 = ts[D3DTSS_ALPHAARG1], a2 = ts[D3DTSS_ALPHAARG2];
        // A disabled, unsupported or bump operation has no meaning for alpha here, so the stage
        // hands on the alpha of the stage before it.
        if (alphaOp == D3DTOP_DISABLE || alphaOp > D3DTOP_DOTPRODUCT3 || IsBumpOp(alphaOp)) {
            alphaOp = D3DTOP_SELECTARG1;
            a1 = D3DTA_CURRENT;
        }
        bool hasTexture = stages[i].texture != nullptr;
        // Colour and alpha are replaced independently. A textureless stage that modulates by the
        // texture colour but takes its alpha from the diffuse colour loses just the colour
        // operation.
        if (!hasTexture) {
            // A stage that reads a missing texture passes its input through.
            if (ReadsTexture(colorOp, c1, c2)) {
                colorOp = D3DTOP_SELECTARG1;
                c1 = D3DTA_CURRENT;
            }
            if (ReadsTexture(alphaOp, a1, a2)) {
                alphaOp = D3DTOP_SELECTARG1;
                a1 = D3DTA_CURRENT;
            }
        }
        st.colorOp = std::uint8_t(colorOp);
        st.colorArg1 = std::uint8_t(c1);
        st.colorArg2 = std::uint8_t(c2);
        st.alphaOp = std::uint8_t(alphaOp);
        st.alphaArg1 = std::uint8_t(a1);
        st.alphaArg2 = std::uint8_t(a2);
        // Bump mapping acts one stage later: the bump stage's result shifts the lookup of the
        // stage after it. previousOp holds the operation after the replacement above, so a bump
        // stage turned into a pass-through does not disturb its successor.
        st.bumpInput = IsBumpOp(previousOp);
        st.bumpLuminance = previousOp == D3DTOP_BUMPENVMAPLUMINANCE;
        // Tested on the final operations, because BuildDrawKeys makes drawStages from this flag. A
        // bound texture that neither colour nor alpha reads is not sent to GL.
        st.sampled = hasTexture && (ReadsTexture(colorOp, c1, c2) || ReadsTexture(alphaOp, a1, a2));
        DWORD ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        st.projected = (ttff & D3DTTFF_PROJECTED) && (ttff & 0xFF) >= 1 && (ttff & 0xFF) <= 4;
        previousOp = colorOp;
        k.stageCount = std::uint8_t(i + 1);
    }
    k.specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
    // 0 stands for no alpha test. The reference value is left out of the key and travels as a
    // constant, so changing it needs no new program.
    k.alphaFunc = rs[D3DRS_ALPHATESTENABLE]
                      ? std::uint8_t(std::min<DWORD>(rs[D3DRS_ALPHAFUNC], D3DCMP_ALWAYS))
                      : 0;
    k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    return k;
}

// Generates and links on a miss, so the first draw with a new pair of keys is slow and later ones
// cost a hash lookup. A failed link is not stored: 0 is returned, and the next build with the same
// keys tries again.
GLuint Device::FixedProgram(const VertexKey& vk, const FragmentKey& fk) {
    auto key = std::make_pair(vk, fk);
    auto it = programs.find(key);
    if (it != programs.end()) return it->second.get();
    std::string log;
    std::string vs = GenerateFixedVertex(vk), fs = GenerateFixedFragment(fk);
    GLuint p = gl::LinkProgram(vs.c_str(), fs.c_str(), &log);
    if (!p) {
        std::fprintf(stderr, "d3d9: fixed-function program failed: %s\n", log.c_str());
        return 0;
    }
    programs.emplace(key, gl::Program(p));
    return p;
}

// Looks in the cached pointer first and in the map second. The pointer can be kept because
// unordered_map elements stay in place when others are added; it must be reset when the FVF
// changes or the entry is removed.
Device::VertexLayout* Device::CurrentLayout() {
    if (currentLayout) return currentLayout;
    auto it = layouts.find(state.fvf);
    if (it != layouts.end()) return currentLayout = &it->second;
    FvfLayout l = DecodeFvf(state.fvf);
    if (!l.valid) return nullptr;  // not kept: nothing is made for it
    VertexLayout layout;
    layout.format = l;
    layout.vao = gl::VertexArray::Create();
    GLuint vao = layout.vao.get();
    // The attributes share binding point 0, since one interleaved stream feeds a draw, and differ
    // in their byte offsets. They stay disabled here; PrepareDraw enables the ones the program
    // fetches.
    glVertexArrayAttribFormat(vao, attrib::Position, GLint(l.positionSize), GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, attrib::Position, 0);
    if (l.normal >= 0) {
        glVertexArrayAttribFormat(vao, attrib::Normal, 3, GL_FLOAT, GL_FALSE, GLuint(l.normal));
        glVertexArrayAttribBinding(vao, attrib::Normal, 0);
    }
    // D3DCOLOR is the bytes B, G, R, A: GL's BGRA attribute size reads it as RGBA.
    if (l.diffuse >= 0) {
        glVertexArrayAttribFormat(vao, attrib::Diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                  GLuint(l.diffuse));
        glVertexArrayAttribBinding(vao, attrib::Diffuse, 0);
    }
    if (l.specular >= 0) {
        glVertexArrayAttribFormat(vao, attrib::Specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                  GLuint(l.specular));
        glVertexArrayAttribBinding(vao, attrib::Specular, 0);
    }
    for (unsigned i = 0; i < l.texSets; ++i) {
        glVertexArrayAttribFormat(vao, attrib::TexCoord0 + i, GLint(l.texSize[i]), GL_FLOAT,
                                  GL_FALSE, GLuint(l.texOffset[i]));
        glVertexArrayAttribBinding(vao, attrib::TexCoord0 + i, 0);
    }
    return currentLayout = &layouts.emplace(state.fvf, std::move(layout)).first->second;
}

// Stages with equal settings share one sampler object, found by a key packed from the settings and
// made on first use.
GLuint Device::SamplerFor(unsigned stage) {
    const auto& ss = state.samplerStates[stage];
    auto clamp = [](DWORD v, DWORD max) { return std::uint64_t(std::min(v, max)); };
    // Bits 0-5 hold the address modes, 6-11 the filters, 12-16 the anisotropy, 17-20 the mip limit
    // and 32-63 the border colour. Anisotropy takes five bits because 16 is 10000 in binary.
    // Values are clamped so that they cannot spill into the next field. A setting used below must
    // also be in this key, or samplers that differ in it would be shared.
    std::uint64_t key =
        clamp(ss[D3DSAMP_ADDRESSU], 7) | clamp(ss[D3DSAMP_ADDRESSV], 7) << 3 |
        clamp(ss[D3DSAMP_MAGFILTER], 3) << 6 | clamp(ss[D3DSAMP_MINFILTER], 3) << 8 |
        clamp(ss[D3DSAMP_MIPFILTER], 3) << 10 | clamp(ss[D3DSAMP_MAXANISOTROPY], 16) << 12 |
        clamp(ss[D3DSAMP_MAXMIPLEVEL], 15) << 17 | std::uint64_t(ss[D3DSAMP_BORDERCOLOR]) << 32;
    auto it = samplers.find(key);
    if (it != samplers.end()) return it->second.get();
    gl::Sampler s = gl::Sampler::Create();
    GLuint n = s.get();
    glSamplerParameteri(n, GL_TEXTURE_WRAP_S, GLint(Lookup(AddressModes, ss[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(n, GL_TEXTURE_WRAP_T, GLint(Lookup(AddressModes, ss[D3DSAMP_ADDRESSV])));
    DWORD mag = ss[D3DSAMP_MAGFILTER], min = ss[D3DSAMP_MINFILTER], mip = ss[D3DSAMP_MIPFILTER];
    glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    bool linear = min >= D3DTEXF_LINEAR;
    // GL folds Direct3D's separate minification and mip filters into one value. Without a mip
    // filter the plain value keeps sampling on the base level; linear with point mips gives
    // GL_LINEAR_MIPMAP_NEAREST.
    GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip >= D3DTEXF_LINEAR)
        minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, minFilter);
    // MAXMIPLEVEL names the most detailed level allowed, which has the lowest number, so it
    // becomes GL's minimum LOD. With mipmapping on, a value of 2 keeps levels 0 and 1 from being
    // sampled.
    glSamplerParameterf(n, GL_TEXTURE_MIN_LOD, float(std::min<DWORD>(ss[D3DSAMP_MAXMIPLEVEL], 15)));
    if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
        glSamplerParameterf(n, GL_TEXTURE_MAX_ANISOTROPY,
                            float(std::clamp<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1, 16)));
    float border[4];
    ColourOf(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(n, GL_TEXTURE_BORDER_COLOR, border);
    return samplers.emplace(key, std::move(s)).first->second.get();
}

// A vertex array keeps its own record of attached buffers, so the layouts of all formats are
// searched, not just the current one. Otherwise a new buffer given the same name would look
// attached already and the draw would skip attaching it.
void Device::ForgetBuffer(GLuint name) {
    for (auto& [fvf, layout] : layouts) {
        // Stride 0 cannot match a later draw, as PrepareDraw refuses it, so the vertex binding is
        // sent again even if GL reuses the name.
        if (layout.buffer == name) layout.buffer = 0, layout.stride = 0;
        if (layout.elements == name) {
            // The element buffer is really detached, so that the cached 0 agrees with what the
            // vertex array holds.
            glVertexArrayElementBuffer(layout.vao.get(), 0);
            layout.elements = 0;
        }
    }
}

// Cached framebuffers are looked up by texture name, so one that holds the dying texture as colour
// or depth must go too: a new texture with the same name would match the stale entry.
void Device::ForgetTexture(GLuint name) {
    for (GLuint& t : glState.textures)
        if (t == name) t = ~0u;
    dirtyMask |= dirty::Textures;
    // Runs from the back, so that erasing an entry does not shift the ones still to be visited.
    for (std::size_t i = targetFramebuffers.size(); i-- > 0;) {
        TargetFramebuffer& f = targetFramebuffers[i];
        if (f.colour != name && f.depth != name) continue;
        // The current target is going away. Clearing drawFramebuffer and marking the group dirty
        // makes ApplyFramebuffer choose again before the next clear or draw.
        if (f.fbo.get() == drawFramebuffer) {
            drawFramebuffer = 0;
            dirtyMask |= dirty::Framebuffer;
        }
        // Framebuffer names can be reused as well, so the cached binding is forgotten along with
        // the object.
        if (glState.framebuffer == f.fbo.get()) glState.framebuffer = ~0u;
        targetFramebuffers.erase(targetFramebuffers.begin() + std::ptrdiff_t(i));
    }
}

// The element buffer is part of the vertex array's state, so it is cached per layout and not in
// glState. Call this after PrepareDraw, which sets currentLayout; without a layout it does
// nothing.
void Device::BindElements(GLuint buffer) {
    VertexLayout* layout = currentLayout;
    if (!layout) return;
    if (layout->elements != buffer) {
        glVertexArrayElementBuffer(layout->vao.get(), buffer);
        layout->elements = buffer;
    }
}

void Device::BindProgram(GLuint program) {
    if (glState.program == program) return;
    glUseProgram(program);
    glState.program = program;
}

// GL_FRAMEBUFFER sets the draw and the read binding together, so one cached name describes both.
// Code that binds either one separately must reset the cached name.
void Device::BindFramebuffer(GLuint fbo) {
    if (glState.framebuffer == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glState.framebuffer = fbo;
}

void Device::SetViewportGl(int x, int y, int w, int h) {
    if (glState.viewport[0] == x && glState.viewport[1] == y && glState.viewport[2] == w &&
        glState.viewport[3] == h)
        return;
    glViewport(x, y, w, h);
    glState.viewport[0] = x;
    glState.viewport[1] = y;
    glState.viewport[2] = w;
    glState.viewport[3] = h;
}

// Picks or builds the framebuffer for the render target's texture and level and the depth texture.
// Completeness is checked once when the attachments are set, and the stored answer is returned on
// later calls, also when nothing was dirty.
bool Device::ApplyFramebuffer() {
    if (dirtyMask & dirty::Framebuffer) {
        const GLuint colour = renderTarget ? renderTarget->storage->texture.get() : 0;
        const GLint level = renderTarget ? GLint(renderTarget->level) : 0;
        const TextureStorage* d = depthStencil ? depthStencil->storage.get() : nullptr;
        const GLuint depth = d ? d->texture.get() : 0;
        TargetFramebuffer* entry = nullptr;
        for (TargetFramebuffer& f : targetFramebuffers)
            if (f.colour == colour && f.level == level && f.depth == depth) entry = &f;
        if (!entry) {
            if (targetFramebuffers.size() < MaxTargetFramebuffers) {
                targetFramebuffers.emplace_back();
                entry = &targetFramebuffers.back();
                entry->fbo = gl::Framebuffer::Create();
            } else {
                // With the cache full, the entry with the smallest use number was used longest
                // ago; its framebuffer object is kept and pointed at the new attachments.
                entry = &*std::min_element(
                    targetFramebuffers.begin(), targetFramebuffers.end(),
                    [](const TargetFramebuffer& a, const TargetFramebuffer& b) { return a.used < b.used; });
            }
            const GLuint fbo = entry->fbo.get();
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, level);
            // Matters for a re-pointed entry: going from D24S8 to a depth-only format would
            // otherwise leave the old stencil attached.
            glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
            if (depth) {
                const GLenum attachment =
                    d->format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
                glNamedFramebufferTexture(fbo, attachment, depth, 0);
            }
            entry->colour = colour;
            entry->level = level;
            entry->depth = depth;
            entry->complete =
                glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        entry->used = ++framebufferUses;
        drawFramebuffer = entry->fbo.get();
        framebufferComplete = entry->complete;
        dirtyMask &= ~dirty::Framebuffer;
        // Whether the depth test may be on depends on having a depth surface, so a change of
        // target reopens that decision.
        dirtyMask |= dirty::DepthStencil;
    }
    BindFramebuffer(drawFramebuffer);
    return framebufferComplete;
}

// Looks at the dirty groups and compares their values with glState before calling GL, so a state
// changed and changed back between draws costs no call. Dithering and multisampling are not cached
// and are sent whenever the raster group is dirty.
void Device::ApplyRasterState() {
    const auto& rs = state.renderStates;
    if (dirtyMask & dirty::Blend) {
        int enable = rs[D3DRS_ALPHABLENDENABLE] ? 1 : 0;
        if (glState.blendEnable != enable) {
            if (enable)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glState.blendEnable = enable;
        }
        // The factors and the equation are kept current even while blending is off, so turning it
        // on later leaves nothing stale behind.
        GLenum src = Lookup(BlendFactors, rs[D3DRS_SRCBLEND]),
               dst = Lookup(BlendFactors, rs[D3DRS_DESTBLEND]);
        if (glState.srcBlend != src || glState.dstBlend != dst) {
            glBlendFunc(src, dst);
            glState.srcBlend = src;
            glState.dstBlend = dst;
        }
        GLenum eq = Lookup(BlendOps, rs[D3DRS_BLENDOP]);
        if (glState.blendEquation != eq) {
            glBlendEquation(eq);
            glState.blendEquation = eq;
        }
        unsigned mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
        if (glState.colorMask != mask) {
            // Bits 0 to 3 are red, green, blue and alpha: a mask of 0x7 leaves the target's alpha
            // unchanged.
            glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
            glState.colorMask = mask;
        }
    }
    if (dirtyMask & dirty::DepthStencil) {
        // Without a depth surface the test stays off whatever the application set. GL writes depth
        // just while the test is on, so this stops depth writes as well.
        int test = (rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil) ? 1 : 0;
        if (glState.depthTest != test) {
            if (test)
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            glState.depthTest = test;
        }
        int write = rs[D3DRS_ZWRITEENABLE] ? 1 : 0;
        if (glState.depthWrite != write) {
            glDepthMask(write ? GL_TRUE : GL_FALSE);
            glState.depthWrite = write;
        }
        GLenum func = Lookup(CompareFuncs, rs[D3DRS_ZFUNC]);
        if (glState.depthFunc != func) {
            glDepthFunc(func);
            glState.depthFunc = func;
        }
    }
    if (dirtyMask & dirty::Raster) {
        // Our window y equals Direct3D's, so a triangle clockwise on the y-down screen has a
        // positive GL area: GL's front faces are Direct3D's clockwise ones.
        DWORD cull = rs[D3DRS_CULLMODE];
        // Any other value, D3DCULL_NONE included, draws both sides.
        int enable = (cull == D3DCULL_CW || cull == D3DCULL_CCW) ? 1 : 0;
        if (glState.cull != enable) {
            if (enable)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            glState.cull = enable;
        }
        GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
        // While culling is off the face is neither sent nor cached, so the cache keeps telling
        // what GL really holds.
        if (enable && glState.cullFace != face) {
            glCullFace(face);
            glState.cullFace = face;
        }
        DWORD fill = rs[D3DRS_FILLMODE];
        GLenum mode = fill == D3DFILL_POINT       ? GL_POINT
                      : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                  : GL_FILL;
        if (glState.polygonMode != mode) {
            glPolygonMode(GL_FRONT_AND_BACK, mode);
            glState.polygonMode = mode;
        }
        unsigned clip = rs[D3DRS_CLIPPLANEENABLE] & 0x3F;
        // The cache starts at ~0u, which no six-bit mask can equal, so the first pass sets each
        // plane explicitly.
        if (glState.clipMask != clip) {
            for (unsigned i = 0; i < limits::ClipPlanes; ++i) {
                if ((clip >> i) & 1)
                    glEnable(GL_CLIP_DISTANCE0 + i);
                else
                    glDisable(GL_CLIP_DISTANCE0 + i);
            }
            glState.clipMask = clip;
        }
        if (rs[D3DRS_DITHERENABLE])
            glEnable(GL_DITHER);
        else
            glDisable(GL_DITHER);
        // Off, a multisampled target is drawn as a single-sample one: each pixel's coverage
        // from its centre, written to all its samples.
        if (rs[D3DRS_MULTISAMPLEANTIALIAS])
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
    }
    if (dirtyMask & dirty::Viewport) {
        const D3DVIEWPORT9& v = state.viewport;
        // X and Y go through without a flip, because targets are drawn with Direct3D's y
        // direction. The scissor rectangles in Clear follow the same rule.
        SetViewportGl(int(v.X), int(v.Y), int(v.Width), int(v.Height));
        if (glState.depthRange[0] != v.MinZ || glState.depthRange[1] != v.MaxZ) {
            glDepthRangef(v.MinZ, v.MaxZ);
            glState.depthRange[0] = v.MinZ;
            glState.depthRange[1] = v.MaxZ;
        }
    }
    // Clear switches the test off again itself, so this usually does nothing; the initial -1 in
    // the cache makes it send the disable once.
    if (glState.scissor != 0) {
        glDisable(GL_SCISSOR_TEST);
        glState.scissor = 0;
    }
    dirtyMask &= ~(dirty::Blend | dirty::DepthStencil | dirty::Raster | dirty::Viewport);
}

// Visits the stages in drawStages. The others keep whatever texture and sampler GL had, and their
// dirtySamplers bits stay set until a draw reads them.
void Device::ApplyTextures() {
    for (unsigned i = 0; i < limits::Stages; ++i) {
        if (!((drawStages >> i) & 1)) continue;
        // A stage without a texture binds name 0. That happens with an effect program, for which
        // all stages count as read.
        GLuint tex = stages[i].texture ? stages[i].texture->storage->texture.get() : 0;
        if (glState.textures[i] != tex) {
            glBindTextureUnit(i, tex);
            glState.textures[i] = tex;
        }
        if ((dirtySamplers >> i) & 1) {
            stageSamplers[i] = SamplerFor(i);
            dirtySamplers &= ~(1u << i);
        }
        if (glState.samplers[i] != stageSamplers[i]) {
            glBindSampler(i, stageSamplers[i]);
            glState.samplers[i] = stageSamplers[i];
        }
    }
    dirtyMask &= ~dirty::Textures;
}

namespace {

// Writes a constant block into the uniform stream and binds it at binding, unless it equals
// the block sent last and no wrap of the stream has lost that one since.
template <class Block>
void SendBlock(StreamBuffer& stream, GLuint binding, const Block& b, Block& sent,
               std::uint64_t& sentGeneration, std::size_t& offset) {
    // The comparison covers each byte of the block, spare fields included, so the caller has to
    // give those a fixed value. Leftover bytes would make equal blocks look different and send
    // them again.
    if (stream.generation == sentGeneration && std::memcmp(&b, &sent, sizeof(b)) == 0) return;
    offset = stream.Write(&b, sizeof(b));
    if (offset == SIZE_MAX) return;
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, stream.Get(), GLintptr(offset), sizeof(b));
    sent = b;
    sentGeneration = stream.generation;
}

}  // namespace

void Device::ApplyConstants() {
    bool needTransforms = (dirtyMask & (dirty::Transforms | dirty::Viewport)) != 0;
    bool needFixed = (dirtyMask & dirty::FixedConstants) != 0;
    // A second pass is for a wrap. If the fixed block does not fit and takes the stream from
    // generation 4 to 5, the transforms written under 4 are gone; the second pass writes them
    // again, while SendBlock skips the fixed block, which already carries generation 5.
    for (int attempt = 0; attempt < 2 && (needTransforms || needFixed); ++attempt) {
        std::uint64_t generation = uniformStream.generation;
        if (needTransforms) {
            TransformsBlock b;
            D3DMATRIX wv = Multiply(state.world, state.view);
            D3DMATRIX wvp = Multiply(wv, state.projection);
            // Normals need the inverse transpose of world-view to stay perpendicular to their
            // surface under uneven scaling.
            D3DMATRIX normal = Transpose(Inverse(wv));
            std::memcpy(b.world, &state.world, 64);
            std::memcpy(b.worldView, &wv, 64);
            std::memcpy(b.worldViewProj, &wvp, 64);
            std::memcpy(b.normalMatrix, &normal, 64);
            const D3DVIEWPORT9& v = state.viewport;
            b.viewport[0] = float(v.X);
            b.viewport[1] = float(v.Y);
            // A zero width or height is sent as 1, so a shader can divide by the viewport size.
            b.viewport[2] = float(std::max<DWORD>(v.Width, 1));
            b.viewport[3] = float(std::max<DWORD>(v.Height, 1));
            b.depthRange[0] = v.MinZ;
            b.depthRange[1] = v.MaxZ;
            b.depthRange[2] = b.depthRange[3] = 0.0f;
            SendBlock(uniformStream, 0, b, sentTransforms, sentTransformsGeneration, transformsOffset);
        }
        if (needFixed) {
            FixedBlock b;
            // Gives the slots of unused lights and the spare components a fixed value, which the
            // byte comparison in SendBlock depends on.
            std::memset(&b, 0, sizeof(b));
            const D3DMATERIAL9& m = state.material;
            CopyColour(m.Diffuse, b.materialDiffuse);
            CopyColour(m.Ambient, b.materialAmbient);
            CopyColour(m.Specular, b.materialSpecular);
            CopyColour(m.Emissive, b.materialEmissive);
            b.materialPower[0] = m.Power;
            ColourOf(state.renderStates[D3DRS_AMBIENT], b.globalAmbient);
            ColourOf(state.renderStates[D3DRS_TEXTUREFACTOR], b.textureFactor);
            // Stays in units of 0 to 255 and is not scaled to 0 to 1 like the colours.
            b.alphaRef[0] = float(state.renderStates[D3DRS_ALPHAREF] & 0xFF);
            // The alpha test of passes with their own fragment stage reads its function here.
            b.alphaRef[1] =
                state.renderStates[D3DRS_ALPHATESTENABLE]
                    ? float(std::min<DWORD>(state.renderStates[D3DRS_ALPHAFUNC], D3DCMP_ALWAYS))
                    : 0.0f;
            unsigned n = 0;
            const D3DMATRIX& view = state.view;
            for (unsigned i = 0; i < limits::Lights; ++i) {
                // n advances for enabled lights alone, which keeps slot n of the constants in line
                // with lightTypes[n] of the vertex key.
                if (!state.lightEnabled[i]) continue;
                const D3DLIGHT9& l = state.lights[i];
                CopyColour(l.Diffuse, b.lightDiffuse[n]);
                CopyColour(l.Specular, b.lightSpecular[n]);
                CopyColour(l.Ambient, b.lightAmbient[n]);
                const D3DVECTOR& p = l.Position;
                const D3DVECTOR& d = l.Direction;
                // Moves the light into view space. A position takes the view's translation from
                // row 3 and a direction does not. The direction is also negated, so it points back
                // toward the light.
                for (int c = 0; c < 3; ++c) {
                    b.lightPosition[n][c] =
                        p.x * view.m[0][c] + p.y * view.m[1][c] + p.z * view.m[2][c] + view.m[3][c];
                    b.lightDirection[n][c] =
                        -(d.x * view.m[0][c] + d.y * view.m[1][c] + d.z * view.m[2][c]);
                }
                float len = std::sqrt(b.lightDirection[n][0] * b.lightDirection[n][0] +
                                      b.lightDirection[n][1] * b.lightDirection[n][1] +
                                      b.lightDirection[n][2] * b.lightDirection[n][2]);
                // A zero direction stays zero; dividing by its length would put NaN into the
                // block.
                if (len > 0.0f)
                    for (int c = 0; c < 3; ++c) b.lightDirection[n][c] /= len;
                // The fourth component is 0 for a directional light and the light's range for the
                // other types.
                b.lightPosition[n][3] = l.Type == D3DLIGHT_DIRECTIONAL ? 0.0f : l.Range;
                b.lightAttenuation[n][0] = l.Attenuation0;
                b.lightAttenuation[n][1] = l.Attenuation1;
                b.lightAttenuation[n][2] = l.Attenuation2;
                ++n;
            }
            for (unsigned i = 0; i < limits::Stages; ++i) {
                const auto& ts = state.stageStates[i];
                b.bumpEnvMat[i][0] = FloatOf(ts[D3DTSS_BUMPENVMAT00]);
                b.bumpEnvMat[i][1] = FloatOf(ts[D3DTSS_BUMPENVMAT01]);
                b.bumpEnvMat[i][2] = FloatOf(ts[D3DTSS_BUMPENVMAT10]);
                b.bumpEnvMat[i][3] = FloatOf(ts[D3DTSS_BUMPENVMAT11]);
                b.bumpEnvLum[i][0] = FloatOf(ts[D3DTSS_BUMPENVLSCALE]);
                b.bumpEnvLum[i][1] = FloatOf(ts[D3DTSS_BUMPENVLOFFSET]);
                std::memcpy(b.textureMatrices[i], &state.textureMatrices[i], 64);
            }
            for (unsigned i = 0; i < limits::ClipPlanes; ++i)
                std::memcpy(b.clipPlanes[i], state.clipPlanes[i].data(), 16);
            SendBlock(uniformStream, 1, b, sentFixed, sentFixedGeneration, fixedOffset);
        }
        // A wrap during these writes lost the other block's data: write both again.
        if (uniformStream.generation == generation) break;
        needTransforms = needFixed = true;
    }
    dirtyMask &= ~(dirty::Transforms | dirty::FixedConstants);
}

// Works out what stays the same until a state group feeding it changes: the keys, the fixed
// program, the attributes fetched, the bytes of a vertex they reach and the stages read.
// PrepareDraw reuses these results from draw to draw.
bool Device::BuildDrawKeys(const FvfLayout& l) {
    unsigned texSetsRead = 0;
    if (userProgram) {
        // The stages an effect's shaders sample are not looked up here, so texture outputs and
        // bindings are supplied for all of them.
        lastVertexKey = BuildVertexKey(l, limits::Stages);
        drawStages = (1u << limits::Stages) - 1;
    } else {
        // The fragment key must come first, because its stage count decides how many texture
        // outputs the vertex key describes.
        lastFragmentKey = BuildFragmentKey();
        lastVertexKey = BuildVertexKey(l, lastFragmentKey.stageCount);
        lastFixedProgram = FixedProgram(lastVertexKey, lastFragmentKey);
        drawStages = 0;
        for (unsigned i = 0; i < lastFragmentKey.stageCount; ++i)
            if (lastFragmentKey.stages[i].sampled) drawStages |= 1u << i;
    }
    // A generated coordinate does not read its texture set, so just the outputs with gen 0 count
    // as reading one.
    for (unsigned i = 0; i < lastVertexKey.texOutputs; ++i)
        if (lastVertexKey.tex[i].gen == 0) texSetsRead |= 1u << lastVertexKey.tex[i].source;
    // Every vertex a draw reads must lie inside its buffer, counting only the attributes the
    // program fetches (a vertex format may declare more than its stride holds).
    drawAttributes = 1u << attrib::Position;
    // For position, normal, diffuse and one 2-float set the reach grows from 12 to 24, 28 and 36.
    // If no stage reads the set it stops at 28, and a buffer that ends there is accepted.
    drawExtent = l.positionSize * 4;
    if (l.normal >= 0) {
        drawAttributes |= 1u << attrib::Normal;
        drawExtent = std::max<UINT>(drawExtent, UINT(l.normal) + 12);
    }
    if (l.diffuse >= 0) {
        drawAttributes |= 1u << attrib::Diffuse;
        drawExtent = std::max<UINT>(drawExtent, UINT(l.diffuse) + 4);
    }
    if (l.specular >= 0) {
        drawAttributes |= 1u << attrib::Specular;
        drawExtent = std::max<UINT>(drawExtent, UINT(l.specular) + 4);
    }
    for (unsigned i = 0; i < l.texSets; ++i) {
        if (!((texSetsRead >> i) & 1)) continue;
        drawAttributes |= 1u << (attrib::TexCoord0 + i);
        drawExtent = std::max<UINT>(drawExtent, UINT(l.texOffset[i]) + l.texSize[i] * 4);
    }
    keysValid = true;
    dirtyMask &= ~(dirty::FixedVertex | dirty::FixedPixel | dirty::VertexInput);
    // The stages read may have changed: bind theirs at this draw.
    dirtyMask |= dirty::Textures;
    return userProgram || lastFixedProgram != 0;
}

// Brings GL to the state this draw needs, so that after D3D_OK the caller has just the draw call
// left, plus the element buffer for an indexed draw. The program and range checks come before the
// vertex array and the framebuffer are touched, so a draw refused there leaves both alone.
HRESULT Device::PrepareDraw(UINT stride, GLuint vertexBuffer, std::size_t vertexOffset,
                            UINT bytesAvailable, UINT firstVertex, UINT vertexCount) {
    if (stride == 0 || !renderTarget) return D3DERR_INVALIDCALL;
    VertexLayout* layout = CurrentLayout();
    if (!layout) return D3DERR_INVALIDCALL;

    // Keys, program and attribute set only change with the state groups that feed them;
    // between such changes a draw reuses the last build.
    if (!keysValid || (dirtyMask & (dirty::FixedVertex | dirty::FixedPixel | dirty::VertexInput |
                                    dirty::Textures))) {
        if (!BuildDrawKeys(layout->format)) return D3DERR_DRIVERINTERNALERROR;
    }
    GLuint program = lastFixedProgram;
    if (userProgram) {
        std::string log;
        program = userProgram->Prepare(lastVertexKey, &log);
        if (!program) {
            std::fprintf(stderr, "d3d9: program failed: %s\n", log.c_str());
            return D3DERR_DRIVERINTERNALERROR;
        }
    } else if (!program) {
        return D3DERR_DRIVERINTERNALERROR;
    }

    // An empty range has no last vertex: with firstVertex 0 the subtraction below would wrap to
    // the largest 64-bit value.
    if (vertexCount == 0) return D3D_OK;
    std::uint64_t last = std::uint64_t(firstVertex) + vertexCount - 1;
    // The last vertex needs drawExtent bytes, not a full stride. Three vertices from 10 on, with
    // stride 24 and extent 16, end at 12 * 24 + 16 = 304 bytes. The sum is done in 64 bits because
    // firstVertex + vertexCount can pass 32.
    if (last * stride + drawExtent > bytesAvailable) return D3DERR_INVALIDCALL;

    GLuint vao = layout->vao.get();
    // Attributes the program does not fetch are switched off, because the range check above
    // covered just the bytes that the fetched ones reach.
    if (layout->enabled != drawAttributes) {
        for (unsigned a = 0; a < attrib::TexCoord0 + 8; ++a) {
            bool want = (drawAttributes >> a) & 1, have = (layout->enabled >> a) & 1;
            if (want && !have) glEnableVertexArrayAttrib(vao, a);
            if (!want && have) glDisableVertexArrayAttrib(vao, a);
        }
        layout->enabled = drawAttributes;
    }
    // Offset and stride belong to the binding, so the same buffer at another offset is sent again.
    // A stream buffer keeps its name through a wrap, and so its binding stays good.
    if (layout->buffer != vertexBuffer || layout->offset != vertexOffset ||
        layout->stride != stride) {
        glVertexArrayVertexBuffer(vao, 0, vertexBuffer, GLintptr(vertexOffset), GLsizei(stride));
        layout->buffer = vertexBuffer;
        layout->offset = vertexOffset;
        layout->stride = stride;
    }
    if (glState.vao != vao) {
        glBindVertexArray(vao);
        glState.vao = vao;
    }
    // A draw with the depth test on is the depth buffer's first use.
    if (depthStencil && state.renderStates[D3DRS_ZENABLE] != D3DZB_FALSE &&
        !MakeOnFirstUse(*depthStencil->storage))
        return D3DERR_OUTOFVIDEOMEMORY;
    // Must follow MakeOnFirstUse, so that a depth texture made just now has a name to attach, and
    // precede ApplyRasterState, which acts on the DepthStencil bit set in here.
    if (!ApplyFramebuffer()) return D3DERR_INVALIDCALL;
    ApplyRasterState();
    if ((dirtyMask & dirty::Textures) || (dirtySamplers & drawStages)) ApplyTextures();
    ApplyConstants();
    BindProgram(program);
    return D3D_OK;
}

// Clears the given rectangles cut to the viewport, or the whole viewport when Count is 0. Bad
// arguments are refused even while the device is lost; good ones then report success without
// touching GL.
HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD Stencil) {
    if (Count && !pRects) return D3DERR_INVALIDCALL;
    if (!(Flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_STENCIL) && depthStencil->storage->format != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (loss != LossState::Operational) return D3D_OK;
    if (!renderTarget || !MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !MakeOnFirstUse(*depthStencil->storage))
        return D3DERR_OUTOFVIDEOMEMORY;
    if (!ApplyFramebuffer()) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = state.viewport;
    LONG vx1 = LONG(v.X), vy1 = LONG(v.Y), vx2 = LONG(v.X + v.Width), vy2 = LONG(v.Y + v.Height);
    D3DRECT whole{vx1, vy1, vx2, vy2};
    const D3DRECT* rects = Count ? pRects : &whole;
    DWORD n = Count ? Count : 1;
    float colour[4];
    ColourOf(Color, colour);
    // std::clamp hands NaN back unchanged, so NaN is caught first and clears to the far plane.
    float depth = std::isnan(Z) ? 1.0f : std::clamp(Z, 0.0f, 1.0f);
    if (Flags & D3DCLEAR_TARGET) {
        // GL clears obey the colour mask while a Direct3D clear ignores COLORWRITEENABLE, so the
        // mask is opened. The Blend bit makes the next draw put the application's mask back.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glState.colorMask = 0xF;
        dirtyMask |= dirty::Blend;
    }
    if (Flags & D3DCLEAR_ZBUFFER) {
        // The depth mask limits GL clears in the same way; the DepthStencil bit has the next draw
        // restore ZWRITEENABLE.
        glDepthMask(GL_TRUE);
        glState.depthWrite = 1;
        dirtyMask |= dirty::DepthStencil;
    }
    // GL clears take no notice of the viewport, so the scissor rectangle does the cutting.
    glEnable(GL_SCISSOR_TEST);
    glState.scissor = 1;
    for (DWORD i = 0; i < n; ++i) {
        LONG x1 = std::max(rects[i].x1, vx1), y1 = std::max(rects[i].y1, vy1);
        LONG x2 = std::min(rects[i].x2, vx2), y2 = std::min(rects[i].y2, vy2);
        // A rectangle outside the viewport has nothing to clear, and glScissor rejects negative
        // sizes. With a viewport from 0 to 640, a rectangle from 600 to 700 is cut to 600 to 640.
        if (x1 >= x2 || y1 >= y2) continue;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        GLuint fbo = drawFramebuffer;
        if (Flags & D3DCLEAR_TARGET) glClearNamedFramebufferfv(fbo, GL_COLOR, 0, colour);
        if ((Flags & D3DCLEAR_ZBUFFER) && (Flags & D3DCLEAR_STENCIL))
            glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, GLint(Stencil & 0xFF));
        else if (Flags & D3DCLEAR_ZBUFFER)
            glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
        else if (Flags & D3DCLEAR_STENCIL) {
            GLint s = GLint(Stencil & 0xFF);
            glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glState.scissor = 0;
    return D3D_OK;
}

// Draws from the bound stream. Argument errors come first; a lost device or zero primitives then
// returns D3D_OK with nothing drawn.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                              UINT PrimitiveCount) {
    GLenum mode;
    UINT count;
    if (!VertexCount(PrimitiveType, PrimitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (!streamBuffer) return D3DERR_INVALIDCALL;
    if (loss != LossState::Operational || PrimitiveCount == 0) return D3D_OK;
    const BufferStorage& vb = *streamBuffer->storage;
    // Also keeps the unsigned vb.size - streamOffset below from wrapping to a huge size, which
    // would defeat the range check in PrepareDraw.
    if (streamOffset >= vb.size) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    HRESULT hr = PrepareDraw(streamStride, vb.buffer.get(), streamOffset, vb.size - streamOffset,
                             StartVertex, count);
    if (FAILED(hr)) return hr;
    glDrawArrays(mode, GLint(StartVertex), GLsizei(count));
    return D3D_OK;
}

// Finds the highest vertex the indices reach and gives PrepareDraw the range from 0 up to it, so
// that the vertex buffer check covers indexed draws too.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                     UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                     UINT primCount) {
    GLenum mode;
    UINT count;
    if (!VertexCount(PrimitiveType, primCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (!streamBuffer || !indexBuffer) return D3DERR_INVALIDCALL;
    if (loss != LossState::Operational || primCount == 0) return D3D_OK;
    BufferStorage& ib = *indexBuffer->storage;
    UINT indexSize = indexBuffer->IndexSize();
    // Added in 64 bits, so a large startIndex cannot wrap round to a small sum and pass.
    if (std::uint64_t(startIndex) + count > ib.size / indexSize) return D3DERR_INVALIDCALL;
    const BufferStorage& vb = *streamBuffer->storage;
    if (streamOffset >= vb.size || streamStride == 0) return D3DERR_INVALIDCALL;
    // The vertices the indices reach, checked against the vertex buffer in PrepareDraw. The
    // largest index of the whole buffer usually settles it; otherwise look at the drawn range.
    std::int64_t capacity = std::int64_t((vb.size - streamOffset) / streamStride);
    // With 1200 bytes at stride 24 the capacity is 50 vertices. A largest index of 49 and base 0
    // passes without a scan; base 10 could reach 59, so the drawn indices are read.
    std::int64_t lowest = 0, highest = std::int64_t(ib.MaxIndex(indexSize));
    // A negative base needs the scan too, because lowest is merely assumed to be 0 until then:
    // base -5 is valid if the smallest index drawn is 5 or more.
    if (BaseVertexIndex < 0 || highest + BaseVertexIndex >= capacity) {
        lowest = INT64_MAX;
        highest = 0;
        for (UINT i = 0; i < count; ++i) {
            // v starts at zero because a 16-bit index fills just two of its bytes, the low ones on
            // a little-endian machine.
            std::uint32_t v = 0;
            std::memcpy(&v, &ib.shadow[std::size_t(startIndex + i) * indexSize], indexSize);
            lowest = std::min<std::int64_t>(lowest, v);
            highest = std::max<std::int64_t>(highest, v);
        }
    }
    if (lowest + BaseVertexIndex < 0) return D3DERR_INVALIDCALL;
    std::int64_t lastVertex = highest + BaseVertexIndex;
    // Leaves room for the + 1 below, where the last vertex becomes a count that must fit a UINT.
    if (lastVertex > std::int64_t(UINT_MAX - 1)) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    HRESULT hr = PrepareDraw(streamStride, vb.buffer.get(), streamOffset, vb.size - streamOffset, 0,
                             UINT(lastVertex + 1));
    if (FAILED(hr)) return hr;
    BindElements(ib.buffer.get());
    // GL takes the start as a byte offset into the element buffer and adds BaseVertexIndex to the
    // indices itself: startIndex 6 with 16-bit indices is passed as 12.
    glDrawElementsBaseVertex(
        mode, GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(std::uintptr_t(startIndex) * indexSize), BaseVertexIndex);
    return D3D_OK;
}

// Copies the caller's vertices into vertexStream, so their memory can be reused once the call
// returns. Stream 0 is unset even if the device is lost or there is nothing to draw, but a bad
// type, null data or zero stride returns before that.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
    GLenum mode;
    UINT count;
    if (!VertexCount(PrimitiveType, PrimitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0) return D3DERR_INVALIDCALL;
    // Direct3D leaves stream 0 unset after a user-pointer draw.
    if (streamBuffer) streamBuffer->ReleasePrivate();
    streamBuffer = nullptr;
    streamOffset = streamStride = 0;
    if (loss != LossState::Operational || PrimitiveCount == 0) return D3D_OK;
    std::size_t bytes = std::size_t(count) * VertexStreamZeroStride;
    if (bytes > limits::MaxResourceBytes) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    // Written at a multiple of the stride, so that consecutive draws keep one binding of the
    // ring and differ only in their first vertex.
    std::size_t offset = vertexStream.Write(pVertexStreamZeroData, bytes, VertexStreamZeroStride);
    if (offset == SIZE_MAX) return D3DERR_OUTOFVIDEOMEMORY;
    // Divides exactly, because Write aligned the offset to the stride: offset 120 at stride 24 is
    // vertex 5.
    UINT first = UINT(offset / VertexStreamZeroStride);
    // The stream is bound at offset 0 and first counts from its start, so the bytes available run
    // from there to the end of this write.
    HRESULT hr = PrepareDraw(VertexStreamZeroStride, vertexStream.Get(), 0, UINT(offset + bytes),
                             first, count);
    if (FAILED(hr)) return hr;
    glDrawArrays(mode, GLint(first), GLsizei(count));
    return D3D_OK;
}

}  // namespace platform::d3d9
