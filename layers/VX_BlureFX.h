// VX_BlureFX: blurs the frame drawn so far (or the picture, in draw mode 0) with a separable
// two-pass blur in render targets of its own, then draws the result back over the layer's
// target. Its radius can pulse with the shared time wave.
#pragma once

#include "layers/VX_FX_Constructor.h"
#include "player/RenderTargetSet.h"
#include "player/TargetAccount.h"

class VX_BlureFX final : public VX_FXClass<VX_BlureFX> {
public:
    static constexpr const char16_t* Name = u"VX_BlureFX";

    VX_BlureFX();

    void Store(VX_IOF_Archive& archive) const override;
    // The two textures the passes alternate between, at 3, 2 or 1 times the back buffer:
    // the first size the show's allowance has room for and the device makes. None when no
    // size can be made.
    void PrepareDevice() override;
    void ReleaseDevice() override;
    // The effect and mask, and the targets' size planned for the back buffer of now (see
    // PlanTargets); the targets themselves wait for the first draw.
    void Prepare(ComHolder<IDirect3DTexture9>& mask) override;
    // The planned targets, when there are none yet (first draw, after a device loss, or while
    // the show's allowance had no room). A device that refuses every size is not asked again.
    void MakeDrawResources() override;
    // The vertical pass and the horizontal pass into the own targets, then the final pass onto
    // the layer's target. Nothing without targets.
    void Draw(VX_ABRender* renderer) override;
    // Without its targets the effect draws nothing, so it asks for no swap either.
    bool CanDraw() const override { return VX_FX_Constructor::CanDraw() && HasTargets(); }

    bool Load(VX_IOF_Archive& archive, int version);
    // (w / 2 + 1 / 2) x fade x radius, w the time wave of the wave mode + 1.
    float Radius() const;
    bool HasTargets() const { return targets.textures[0] && targets.textures[1]; }
    // The size the targets will be made at, without making them: the back buffer times the
    // largest of 3, 2, 1 the device's texture limits allow, in targets.width and height (0
    // when none fits or there is no device).
    void PlanTargets();

    MediaParamT<unsigned int> radius{0u};
    MediaParamT<int> waveMode{0};
    // Slots 0 and 1 only; the spare slot stays empty.
    RenderTargetSet targets;

private:
    // Both targets at n, n - 1, ... 1 times w x h: the first size the show's allowance has room
    // for and the device makes. True when the device refused every size it was asked for
    // (while a lack of room may pass, a refusing device is not asked again).
    bool MakeTargets(UINT w, UINT h, UINT n);

    // What PlanTargets chose: the back buffer and its multiple (0: make none).
    UINT plannedWidth = 0;
    UINT plannedHeight = 0;
    UINT plannedScale = 0;
    // What the targets hold of the show's allowance.
    TargetAccount account;
};
