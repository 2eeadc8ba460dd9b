/*
 * Draws a text picture on a single quad that stands still, scrolls, or answers the pointer. Each
 * Load reads its own fields and a section header, then passes the stream and that version to its
 * base. BindRenderObject puts the effect link into params before the base binding runs. DrawText
 * sets the effect's Shift before each pass. Scrolling needs WriteQuad to run first: it stores
 * startOffset, which Restart and Update use as one end of the scroll range, and Render only hands
 * scrollOffset on.
 */
#include "text3d/VX_StaticText.h"

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "platform/win32/window.h"
#include "scene/KVI_Timing.h"
#include "scene/RenderContext.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The built-in effect every static text draws with, whatever its archive names.
const VX_HLSLEffectFile& TextEffectLink() {
    static const VX_HLSLEffectFile link(198, u"common_res.dll");
    return link;
}

void ReadColour(VX_IOF_Archive& archive, MediaParamT<COLORREF>& c) {
    c.value = COLORREF(archive.ReadInt());
}

// A colour then its transparency, the transparency announced when it changes.
void ReadSmartColour(VX_IOF_Archive& archive, SmartCOLORREF& c) {
    c.value = COLORREF(archive.ReadInt());
    const unsigned int t = archive.ReadUInt();
    if (t != c.transparency.value) c.transparency.SetValue(t);
}

}  // namespace

// The order of the 15 reads is the stream format: moving, adding or dropping one shifts every
// field after it. Failure is not tested here; the caller asks archive.Failed() once its own reads
// are done.
void ReadStaticTextParams(VX_IOF_Archive& archive, StaticTextParams& p) {
    p.text.value = archive.ReadWString();
    p.faceName.value = archive.ReadWString();
    p.height.value = archive.ReadUInt();
    p.weight.value = archive.ReadInt();
    p.style.value = archive.ReadInt();
    ReadColour(archive, p.fontColour);
    for (auto& v : p.values) v.value = archive.ReadInt();
    ReadColour(archive, p.colour1);
    for (auto& v : p.unsignedValues) v.value = archive.ReadUInt();
    p.intValue.value = archive.ReadInt();
    ReadColour(archive, p.colour2);
    p.unsignedValue.value = archive.ReadUInt();
}

// ---- VX_StaticText ---------------------------------------------------------------------------

VX_StaticText::VX_StaticText() { shadowDirection.Update(); }

void VX_StaticText::LinkTextEffect() { params.effectFile = TextEffectLink(); }

void VX_StaticText::BindRenderObject(KVI_ParticleSystemMech* mech) {
    LinkTextEffect();
    KVI_SingleParticle::BindRenderObject(mech);
}

void VX_StaticText::DrawPass(VX_ABRender& renderer, const TextureFrames* picture,
                             const char* technique) {
    // An absent picture (a text without background) is not drawn: an unset texture would read
    // as opaque black over the whole quad.
    if (!renderObject || !params.effect || !picture || !picture->CurrentTexture()) return;
    params.effect->SetTexture("Texture", picture->CurrentTexture());
    renderObject->DrawLayer(renderer, 0, &params.effect, technique);
}

void VX_StaticText::Render(VX_ABRender* renderer, int&) {
    if (!renderObject || !params.effect) return;
    // The shift is cleared for the background because the effect can still hold the one from the
    // last DrawText, which would move the picture along with the text.
    const float zero[2] = {0.0f, 0.0f};
    params.effect->SetFloatArray("Shift", zero, 2);
    DrawPass(*renderer, Picture(1), "Main");
    DrawText(*renderer, 0.0f, 0.0f);
}

void VX_StaticText::DrawText(VX_ABRender& renderer, float sx, float sy) {
    if (!renderObject || !params.effect) return;
    const TextureFrames* text = Picture(0);
    if (shadowOn.value != 0 && text && text->textureWidth > 0 && text->textureHeight > 0) {
        const D3DXVECTOR4& d = shadowDirection.Direction();
        const float a = float(shadowAmount.value);
        // The shadow offset turns from texels into texture coordinates: an amount of 4 in
        // direction (1, 0) on a texture 256 wide adds 4 / 256 = 0.015625 to x. The y part is
        // subtracted, so it enters with its sign turned.
        const float shift[2] = {sx + d.x * a / float(text->textureWidth),
                                sy - d.y * a / float(text->textureHeight)};
        params.effect->SetFloatArray("Shift", shift, 2);
        const COLORREF k = shadowColour.value;
        const D3DXVECTOR4 colour(float(GetRValue(k)) / 255.0f, float(GetGValue(k)) / 255.0f,
                                 float(GetBValue(k)) / 255.0f, float(shadowColour.Alpha()) / 255.0f);
        params.effect->SetVector("Color", &colour);
        DrawPass(renderer, text, "Shadow");
    }
    // The shadow pass left its own Shift in the effect, so the plain one is set again. The text
    // comes second to lie over its shadow.
    const float shift[2] = {sx, sy};
    params.effect->SetFloatArray("Shift", shift, 2);
    DrawPass(renderer, text, "Main");
}

bool VX_StaticText::Load(VX_IOF_Archive& archive, int) {
    ReadStaticTextParams(archive, textParams);
    shadowOn.value = archive.ReadInt();
    ReadSmartColour(archive, shadowColour);
    shadowAmount.value = archive.ReadUInt();
    shadowDirection.value = archive.ReadUInt();
    shadowDirection.Update();
    ReadSmartColour(archive, colour3);
    ReadSmartColour(archive, colour4);
    value5.value = archive.ReadUInt();
    value6.value = archive.ReadUInt();
    const int version = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return KVI_StaticObject::Load(archive, version);
}

// ---- VX_ScrollingTex -------------------------------------------------------------------------

void VX_ScrollingTex::BindRenderObject(KVI_ParticleSystemMech* mech) {
    LinkTextEffect();
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    mech->SetLayerQuadCount(0, 1, params.FirstFrames(), params);
    WriteQuad();
}

void VX_ScrollingTex::WriteQuad() {
    if (!renderObject || renderObject->LayerCount() == 0) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    // Vertex k takes quad corner Corner[k]. With the uv table below, corner 0 gets (0, 0) and the
    // opposite corner 3 gets (a, b), so the two tables must change together.
    static constexpr int Corner[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const D3DXVECTOR3& p = quad.Corner(std::size_t(Corner[k]));
        v[k].x = p.x;
        v[k].y = p.y;
        v[k].z = p.z;
    }
    const TextureFrames* text = Picture(0);
    const float U = text ? text->uExtent : 1.0f;
    const float V = text ? text->vExtent : 1.0f;
    // A picture without a size shows its whole extent: there is no texel to measure by.
    const float imgW = text && text->imageWidth > 0 ? float(text->imageWidth) : 0.0f;
    const float imgH = text && text->imageHeight > 0 ? float(text->imageHeight) : 0.0f;
    const D3DXVECTOR3& c0 = quad.Corner(0);
    const D3DXVECTOR3& c3 = quad.Corner(3);
    float a, b;
    // Along the scroll axis the texture range is the quad's length measured in images: a quad 400
    // high over an image 200 high with V = 1 gives b = 2, so the text covers half the quad. The
    // other axis shows the full extent. The range on the scroll axis is kept as startOffset.
    if (Vertical()) {
        a = U;
        b = imgH > 0 ? V * (c3.y - c0.y) / imgH : V;
        startOffset = b;
    } else {
        a = imgW > 0 ? U * (c3.x - c0.x) / imgW : U;
        b = V;
        startOffset = a;
    }
    const float uv[8] = {0, b, 0, 0, a, b, a, 0};
    for (int k = 0; k < 4; ++k) {
        v[k].u = uv[2 * k];
        v[k].v = uv[2 * k + 1];
    }
    mech.UnlockLayer(0);
}

void VX_ScrollingTex::Restart() {
    KVI_ParticleSystemCtrl::Restart();
    const TextureFrames* text = Picture(0);
    const float U = text ? text->uExtent : 1.0f;
    const float V = text ? text->vExtent : 1.0f;
    // Directions 0 and 2 begin at startOffset and run down to minus the picture's extent; 1 and 3
    // run the opposite way. Another value leaves the offset as it is.
    switch (scrollDirection.value) {
        case 0:
        case 2: scrollOffset = startOffset; break;
        case 1: scrollOffset = -V; break;
        case 3: scrollOffset = -U; break;
        default: break;
    }
}

void VX_ScrollingTex::Update(float t) {
    const float step = AdvanceSpeedClock(spinSpeed, t);
    if (renderObject && renderObject->LayerCount() > 0) {
        if (DX_V::PCT* v = renderObject->LockLayer(0)) {
            renderObject->PackQuadColour(TimeLineFade(), v);
            renderObject->UnlockLayer(0);
        }
    }
    const float period = TimeLinePeriod();
    if (period > 0 && TimeLineState() != TimeLineHidden) {
        const TextureFrames* text = Picture(0);
        const float extent = text ? (Vertical() ? text->vExtent : text->uExtent) : 1.0f;
        // One pass covers the text's extent plus startOffset. With an extent of 1, a startOffset
        // of 2 and a period of 6 the rate is -0.5, which takes the offset from 2 to -1 once the
        // steps add up to 6. Odd directions go from -1 to 2.
        scrollRate = -(extent + startOffset) / period;
        if (scrollDirection.value % 2 != 0) scrollRate = -scrollRate;
        scrollOffset += step * scrollRate;
    } else {
        // While the object is hidden or has no period, every update puts the offset back to its
        // starting end, so the next showing begins with a full pass.
        Restart();
    }
}

void VX_ScrollingTex::Render(VX_ABRender* renderer, int&) {
    if (Vertical())
        DrawText(*renderer, 0.0f, scrollOffset);
    else
        DrawText(*renderer, scrollOffset, 0.0f);
}

bool VX_ScrollingTex::Load(VX_IOF_Archive& archive, int) {
    scrollDirection.value = archive.ReadInt();
    scrollOffset = scrollRate = spare = 0.0f;
    const int version = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return VX_StaticText::Load(archive, version);
}

// ---- VX_TextLink -----------------------------------------------------------------------------

bool VX_TextLink::HitTest(float x, float y) const {
    const RenderContext* view = GetRenderContext();
    if (!view) return false;
    D3DXVECTOR4 p(x, y, 0, 1);
    D3DXVec4Transform(&p, &p, &view->inverseView);
    D3DXVec4Transform(&p, &p, &view->inverseWorld);
    const D3DXVECTOR3& c0 = quad.Corner(0);
    const D3DXVECTOR3& c3 = quad.Corner(3);
    // Corner 0 must hold the smaller x and y and corner 3 the larger, or no point passes. The
    // edges count as inside.
    return c0.x <= p.x && p.x <= c3.x && c0.y <= p.y && p.y <= c3.y;
}

int VX_TextLink::OnMouseMove(int x, int y) {
    if (TimeLineState() == TimeLineHidden) return 0;
    if (!HitTest(float(x), float(y))) return 0;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

// A true answer does not prove that the pointer is over the quad: a hidden link returns it without
// a hit test, whereas OnMouseMove returns 0 then.
bool VX_TextLink::ClickResult(int x, int y) const {
    if (TimeLineState() == TimeLineHidden) return true;
    return HitTest(float(x), float(y));
}

bool VX_TextLink::Load(VX_IOF_Archive& archive, int) {
    linkValue.value = archive.ReadUInt();
    const int version = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return VX_StaticText::Load(archive, version);
}
