/*
 * Shows a text image as a single sprite that stands still, scrolls, or answers the pointer as a
 * link. ReloadResources gets the effect and looks the text texture up by its key; SetupEffect
 * draws nothing until both are there. UpdateSprite fills the sprite record and, when scrolling,
 * also works out the shift that SetupEffect gives the effect, so it has to run before the draw. A
 * hidden time line sends the scroll offsets back to 0 and changes how the link answers.
 */
#include "text3d/VX_StaticTextConstructor.h"

#include <cmath>
#include <memory>

#include "platform/win32/window.h"
#include "player/CurrentDevice.h"
#include "player/KVI_DocResManager.h"
#include "player/VX_DocResManager.h"
#include "scene/KVI_Timing.h"
#include "scene/NumericConvert.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/ParticleGeomArray.h"

// ---- VX_StaticTextConstructor ----------------------------------------------------------------

VX_StaticTextConstructor::VX_StaticTextConstructor() {
    colour.SetValue(COLORREF(255));
    timing.flags |= 1;
    timing.clockMode.value = 1;  // the time line fades the alpha
    reserved = 2;
}

bool VX_StaticTextConstructor::Load(VX_IOF_Archive& archive, int version) {
    valueA.value = archive.ReadInt();
    valueB.value = archive.ReadInt();
    text.value = archive.ReadWString();
    font.value.height = archive.ReadInt();
    font.value.weight = int(archive.ReadUInt());
    font.value.third = archive.ReadInt();
    font.value.faceName = archive.ReadWString();
    // Fade-in, fade-out, on and off times of the oldest records, in milliseconds.
    unsigned int legacy[4] = {0, 0, 0, 0};
    // Records differ here by version: below 2 they hold the four times, above 2 the text key, and
    // version 2 has neither. A wrong test would make the section header be read from the wrong
    // place.
    if (version < 2)
        for (unsigned int& t : legacy) t = archive.ReadUInt();
    if (version > 2) {
        archive.ReadGuid(textKey.id);
        textKey.text = archive.ReadWString();
        textKey.flag = archive.ReadBool();
    }
    if (archive.Failed()) return false;
    const int baseVersion = archive.ReadSectionHeader();
    if (archive.Failed() || !VX_StatBaseFXCtrl::Load(archive, baseVersion)) return false;
    if (version < 2 && legacy[2] != 0) {
        // Ownership turns on the cast: if it fails, the unique_ptr deletes the object; if it
        // succeeds, the pointer is let go and handed to timing. This follows the base section's
        // Load, so the new line is set over whatever timing that section gave.
        std::unique_ptr<KVI_Timing> made(CreateTimeLine(u"KVI_RandomTimeLine"));
        if (auto* line = dynamic_cast<KVI_RandomTimeLine*>(made.get())) {
            made.release();
            // Milliseconds into hundredths of a second.
            const unsigned int off = legacy[3] / 10, on = legacy[2] / 10;
            // Equal low and high ends leave the random line nothing to choose: an old on time of
            // 2500 ms becomes a fixed 250. The division drops a remainder under 10 ms, so 1999
            // gives 199.
            line->hiddenRange.low.AssignValue(off);
            line->hiddenRange.high.AssignValue(off);
            line->shownRange.low.AssignValue(on);
            line->shownRange.high.AssignValue(on);
            line->fadeInTime.SetValue(legacy[0] / 10);
            line->fadeOutTime.SetValue(legacy[1] / 10);
            timing.SetTimeLine(line);
        }
    }
    return !archive.Failed();
}

void VX_StaticTextConstructor::ReloadResources() {
    if (!keepGuid) textKey = GuidKey();
    effect.Release();
    VX_DocResManager* document = GetCurrentResManager();
    // A scene's own effect file that is not in our effect format gives way to the built-in
    // text effect, which holds both techniques.
    static const VX_HLSLEffectFile builtIn(TextSpriteEffectId, u"common_res.dll");
    if (document) document->GetEffect(effect, effectLink, &builtIn);
    // keepGuid guards both the key above and the placement here, so it is set only after both. The
    // first reload centres the sprite, at (400, 300) in an 800 by 600 scene; later ones leave key
    // and centre alone.
    if (!keepGuid) {
        const SceneSize size = CurrentSceneSize();
        centre.value.x = size.w * 0.5f;
        centre.value.y = size.h * 0.5f;
        keepGuid = true;
    }
    textTexture.Release();
    if (document) textTexture = document->GetTextureByGuid(textKey);
}

void VX_StaticTextConstructor::UpdateSprite(SpriteRecord& s) {
    s.position = centre.value;
    s.halfWidth = float(width.value) * 0.5f;
    s.halfHeight = float(height.value) * 0.5f;
    // s.alpha is read, not set, so it must hold the current factor on entry. The product is
    // truncated: 255 * 0.5 = 127.5 gives 127.
    s.colour = SpriteColour(unsigned(TruncToInt(float(colour.Alpha()) * s.alpha)), colour.value);
}

bool VX_StaticTextConstructor::Hidden() const {
    // An object without a time line counts as shown.
    const KVI_Timing* line = timing.Current();
    return line && line->GetState() == TimeLineHidden;
}

bool VX_StaticTextConstructor::SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) {
    // Without its texture the sprite would show the sampler's empty reads (a dark box) in
    // place of the text: it is not drawn.
    if (!CanDraw()) return false;
    if (IDirect3DDevice9* device = CurrentD3DDevice()) {
        // Modulating multiplies the texture colour by the vertex colour, which tints the text.
        // Without a device only these states are skipped; the draw below still runs.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    effect->SetTechnique("CommonVretexColor");
    effect->SetTexture("Texture1", textTexture.Get());
    renderer->DrawColoredIndexedFx(array, &effect);
    return false;
}

// ---- VX_ScrollingTextConstructor -------------------------------------------------------------

bool VX_ScrollingTextConstructor::Load(VX_IOF_Archive& archive, int version) {
    scrollDuration.value = archive.ReadUInt();
    direction.value = archive.ReadInt();
    if (version > 1) {
        // Height comes before width in the stream. Older records have neither; the fields then
        // stay 0 in a new object, and TextureHeight and TextureWidth ask the texture instead.
        textureHeight = archive.ReadFloat();
        textureWidth = archive.ReadFloat();
    }
    if (archive.Failed()) return false;
    const int baseVersion = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return VX_StaticTextConstructor::Load(archive, baseVersion);
}

float VX_ScrollingTextConstructor::Duration() const {
    // UpdateSprite divides by this. A 0 could make an offset infinite, then NaN once its whole
    // part is taken off, and no later step would bring it back.
    return scrollDuration.value == 0 ? 1.0f : float(scrollDuration.value);
}

namespace {

// A usable texel count: finite and above 0.
bool UsableSize(float v) { return std::isfinite(v) && v > 0.0f; }

// Level 0 of the texture, or a zero size.
D3DSURFACE_DESC LevelSize(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || texture->GetLevelDesc(0, &desc) != D3D_OK) desc.Width = desc.Height = 0;
    return desc;
}

// The fractional part of an offset, truncated toward zero, and the shift it gives: the text
// runs from one side of its sprite (-1) past the other (+1) and a third of a pass beyond.
float ShiftOf(float offset) {
    const float f = offset - std::trunc(offset);
    // Above 0 the shift climbs from -1 through 0 at f = 1/3 to 1 at f = 2/3 and on towards 2.
    // Below 0 it mirrors that: -1/3 gives 0 and -2/3 gives -1. Exactly 0 takes the second branch
    // and gives 1.
    return f > 0.0f ? 3.0f * f - 1.0f : 3.0f * f + 1.0f;
}

}  // namespace

float VX_ScrollingTextConstructor::TextureWidth() const {
    if (UsableSize(textureWidth)) return textureWidth;
    return float(LevelSize(textTexture.Get()).Width);
}

float VX_ScrollingTextConstructor::TextureHeight() const {
    if (UsableSize(textureHeight)) return textureHeight;
    return float(LevelSize(textTexture.Get()).Height);
}

void VX_ScrollingTextConstructor::UpdateSprite(SpriteRecord& s) {
    VX_StaticTextConstructor::UpdateSprite(s);
    if (Hidden()) {
        verticalOffset = horizontalOffset = 0.0f;
    } else {
        const float step = viewStep / Duration();
        // 0 and 2 forwards, 1 and 3 backwards; other directions stand still.
        const int d = direction.value;
        if (d == 0 || d == 1) horizontalOffset += d == 0 ? step : -step;
        if (d == 2 || d == 3) verticalOffset += d == 2 ? step : -step;
        // Only the fraction of an offset counts: dropping whole passes keeps a long-running
        // offset small enough that a frame's step still moves it.
        horizontalOffset -= std::trunc(horizontalOffset);
        verticalOffset -= std::trunc(verticalOffset);
    }
    if (direction.value == 0 || direction.value == 1) {
        shift[0] = ShiftOf(horizontalOffset);
        shift[1] = 0.0f;
    } else {
        shift[0] = 0.0f;
        shift[1] = ShiftOf(verticalOffset);
    }
    const float tw = TextureWidth(), th = TextureHeight();
    s.uRange[0] = 0.0f;
    // A sprite 200 wide over an image of 800 texels shows u from 0 to 0.25. The test for a size
    // above 0 also keeps the division from a zero.
    s.uRange[1] = tw > 0.0f ? float(width.value) / tw : 1.0f;
    s.vRange[0] = 0.0f;
    s.vRange[1] = th > 0.0f ? float(height.value) / th : 1.0f;
}

bool VX_ScrollingTextConstructor::SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) {
    if (!CanDraw()) return false;
    effect->SetTechnique("ScrollText");
    effect->SetTexture("Texture1", textTexture.Get());
    effect->SetFloatArray("Shift", shift, 2);
    renderer->DrawColoredIndexedFx(array, &effect);
    return false;
}

// ---- VX_TextLinkConstructor ------------------------------------------------------------------

bool VX_TextLinkConstructor::Load(VX_IOF_Archive& archive, int) {
    linkValue.value = archive.ReadUInt();
    if (archive.Failed()) return false;
    const int baseVersion = archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return VX_StaticTextConstructor::Load(archive, baseVersion);
}

bool VX_TextLinkConstructor::HitTest(float x, float y) {
    const DocView& view = GetCurrentDocView();
    const D3DXVECTOR3 p = view.ScreenToScene(x * view.scaleX, y * view.scaleY, 0.0f);
    const float halfW = float(width.value / 2), halfH = float(height.value / 2);
    // The centre is the one UpdateSprite draws at, so the active area follows the sprite. The z of
    // p plays no part.
    return std::fabs(p.x - centre.value.x) <= halfW && std::fabs(p.y - centre.value.y) <= halfH;
}

int VX_TextLinkConstructor::OnMouseMove(int x, int y) {
    if (Hidden() || !HitTest(float(x), float(y))) return 0;
    // This is a shared system cursor, so nothing here has to free it.
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

bool VX_TextLinkConstructor::ClickResult(int x, int y) {
    // Hidden links answer true without a hit test, so true alone does not mean that the pointer
    // was over the text.
    if (Hidden()) return true;
    return HitTest(float(x), float(y));
}
