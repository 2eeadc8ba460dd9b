#include "player/VX_SlideShow_Light.h"

#include "platform/d3d9/d3d9.h"
#include "player/CurrentDevice.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The overlay's alpha h seconds into a slide of fade-in g, display e and fade-out f: from 1 to
// 0 during the fade-in, from 0 to 1 during the fade-out (none for a slide that stays), 0
// between. Held to 0..1, so zero fade times switch at once.
float FadeAlpha(float h, float g, float e, float f, bool stay) {
    float a = 0.0f;
    if (h < g)
        a = (g - h) / g;
    else if (!stay && h > g + e)
        a = f > 0.0f ? (h - g - e) / f : 1.0f;
    if (!(a > 0.0f)) return 0.0f;
    return a > 1.0f ? 1.0f : a;
}

}  // namespace

VX_SlideShow_Light::~VX_SlideShow_Light() = default;

void VX_SlideShow_Light::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"VX_SlideShow_Light", 2);
    VX_IOF_Virtual* s = archive.Stream();
    const std::int32_t slideCount = std::int32_t(slides.size());
    s->WriteInt(&slideCount);
    for (const auto& slide : slides) slide->Store(archive);
    const std::int32_t trackCount = std::int32_t(playlist.size());
    s->WriteInt(&trackCount);
    for (const auto& track : playlist) track->Store(archive);
    const std::int32_t v = value.value;
    s->WriteLong(&v);
}

QuadGeometry VX_SlideShow_Light::GetScreenQuad() {
    QuadGeometry q;
    q.SetFullScreen();
    // The overlay's edges on pixel boundaries, so that it darkens the first row and column
    // as much as the rest on a multisampled back buffer.
    q.Move(PixelEdgeBias, PixelEdgeBias);
    return q;
}

void VX_SlideShow_Light::BuildSlide(VX_SlideContainer& slide) {
    // A slide that is not the one to play is built on a resting layer, from its picture's
    // size alone, and lets go of whatever its making decoded or made.
    const VX_SlideContainer* first = current.Get() ? current.Get() : slides.front().Get();
    VX_2D_Light* waiting = &slide != first ? slide.layer.Get() : nullptr;
    ViewState* view = GetCurrentViewState();
    const int playingMode = view ? view->placementMode : 0;
    if (waiting) waiting->Rest();
    slide.BuildRenderObjects();
    slide.SetPictureMode(pictureMode);
    if (waiting) waiting->Rest();
    // A slide built while another plays laid the monitor's view out for its own picture and
    // in its own placement: the playing slide's layout comes back, in the playing placement.
    if (current.Get() && current.Get() != &slide) {
        if (view) view->placementMode = playingMode;
        ApplyCurrentView();
    }
}

void VX_SlideShow_Light::ApplyCurrentView() {
    VX_SlideContainer* slide = current.Get();
    VX_2D_Light* layer = slide ? slide->layer.Get() : nullptr;
    if (!layer) return;
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    if (desc.Width == 0) return;
    QuadGeometry view;  // texture coordinates as Reset leaves them
    view.SetRect(0.0f, 0.0f, float(desc.Width), float(desc.Height));
    layer->ApplyView(view);
}

bool VX_SlideShow_Light::BuildNextSlide() {
    for (auto& slide : slides)
        if (!slide->Built()) {
            BuildSlide(*slide);
            return true;
        }
    return false;
}

void VX_SlideShow_Light::SetPictureMode(int mode) {
    pictureMode = mode;
    for (auto& slide : slides) {
        if (!slide->Built()) continue;
        slide->SetPictureMode(mode);
        // A resting layer keeps nothing a new layout made.
        VX_2D_Light* layer = slide->layer.Get();
        if (layer && layer->Resting()) layer->Rest();
    }
}

void VX_SlideShow_Light::StartCurrentSlide() {
    VX_SlideContainer* slide = current.Get();
    if (!slide) return;
    if (!slide->Built()) BuildSlide(*slide);
    if (VX_2D_Light* layer = slide->layer.Get()) {
        if (layer->Resting())
            slide->WakeLayer(pictureMode);
        else
            layer->LoadPicture();
        ApplyCurrentView();
        layer->SetCameraRunning(true);
    }
    slide->StartObjects();
    slide->SetVisibleAll(true);
}

int VX_SlideShow_Light::Update(float t) {
    lastTime = t;
    if (slides.empty()) return 0;
    if (!current.Get()) {
        current = slides[0];
        slideStart = t - current->fadeIn.value;  // the first slide starts fully faded in
        StartCurrentSlide();
        overlay = std::make_unique<ScreenQuad>();
        overlay->SetGeometryColor(GetScreenQuad(), 0x00000000);
        overlayAlpha = 0.0f;
        writtenAlpha = 0.0f;
    } else if (slides.size() >= 2) {
        float g = current->fadeIn.value, e = current->display.value, f = current->fadeOut.value;
        bool stay = current->mode.value == 1;
        if (!stay && t - slideStart > f + e + g) {
            // The leaving layer rests (its picture, targets and own resources go) until its
            // slide is current again.
            if (VX_2D_Light* layer = current->layer.Get()) {
                layer->PopView();
                layer->Rest();
            }
            current->SetVisibleAll(false);
            if (nextSlide < 0 || std::size_t(nextSlide) >= slides.size()) nextSlide = 0;
            current = slides[std::size_t(nextSlide)];
            slideStart = t;
            nextSlide = std::size_t(nextSlide) + 1 >= slides.size() ? 0 : nextSlide + 1;
            StartCurrentSlide();
            g = current->fadeIn.value;
            e = current->display.value;
            f = current->fadeOut.value;
            stay = current->mode.value == 1;
        }
        overlayAlpha = FadeAlpha(t - slideStart, g, e, f, stay);
        // The buffer is written only when the alpha changes: a still slide writes nothing.
        if (overlayAlpha != writtenAlpha) {
            overlay->SetCornerAlpha(overlayAlpha, overlayAlpha, overlayAlpha, overlayAlpha);
            writtenAlpha = overlayAlpha;
        }
    }
    current->Update(t - slideStart);
    return 0;
}

void VX_SlideShow_Light::Draw(int argument) {
    VX_SlideContainer* slide = current.Get();
    if (!slide) return;
    slide->Draw(argument);
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (overlay && overlayAlpha > 0.0f) {
        if (VX_2D_Light* layer = slide->layer.Get()) layer->DrawScreenColored(overlay.get());
    } else if (overlay && device) {
        // A transparent overlay changes no pixel and is not drawn; the stage arguments are left
        // as its draw leaves them.
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    if (device) device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

int VX_SlideShow_Light::ReleaseSlides() {
    for (auto& slide : slides) slide->ReleaseDevice();
    return 0;
}

int VX_SlideShow_Light::RestoreCurrentSlide() {
    if (VX_SlideContainer* slide = current.Get())
        if (VX_2D_Light* layer = slide->layer.Get()) layer->SetDefaultStates();
    return 0;
}
