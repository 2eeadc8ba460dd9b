// VX_FX_Constructor: the base of every full-screen shader effect. It holds the effect file,
// the effect's clock and speed, the draw mode, the scale, a placement quad with its grid, a
// phase for periodic animation and the mask texture the document keeps under the effect's
// GUID. VX_BrushObj: the render object of every effect; it asks the layer for the frame drawn
// so far when the effect reads it and hands the effect the layer as its renderer.
#pragma once

#include <cstdint>

#include "layers/RecordFields.h"
#include "player/TexturedGrid.h"
#include "scene/ComHolder.h"
#include "scene/GuidKey.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaParam.h"
#include "scene/MediaQuad.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"

class VX_FX_Constructor : public VX_ABObj_Constructor {
public:
    // The module the effects' own files and images live in.
    static constexpr const char16_t* Module = u"common_res.dll";
    // Kinds of TimeWave.
    enum WaveKind { Triangle = 2, Sine = 3, Noise = 4, DoubleSine = 5 };

    VX_FX_Constructor();
    VX_FX_Constructor(const VX_FX_Constructor& other);
    VX_FX_Constructor& operator=(const VX_FX_Constructor&) = delete;
    ~VX_FX_Constructor() override;

    void Store(VX_IOF_Archive& archive) const override { Save(archive); }
    void Restart() override;
    // The placement quad's first and last corners as a rectangle.
    void CollectBounds(std::vector<BoundsRect>& bounds) override;
    KVI_RenderObj* CreateRenderObject() override;
    // A new mask key; the mask texture is given up.
    void RenewId() override;
    int GetKindFlag() override { return 0; }

    // Takes the effect for the effect file from the current document and holds the mask.
    virtual void Prepare(ComHolder<IDirect3DTexture9>& mask);
    // Fills the grid (when it has buffers) from the placement quad in scene-picture pixels.
    virtual void BuildQuad();
    virtual ComHolder<IDirect3DTexture9>& GetMaskTexture() { return maskTexture; }
    // One clock step on the object's running time.
    virtual void AdvanceTime(float objectTime);
    // Makes what the draw needs that the effect holds only once it draws; the brush calls it
    // before asking CanDraw.
    virtual void MakeDrawResources() {}
    // Binds the effect's parameters and draws through the renderer.
    virtual void Draw(VX_ABRender* renderer) = 0;
    virtual bool NeedsBackground() { return drawMode.value > 0; }
    virtual bool KeepsBackground() { return true; }
    // Whether the render object hands the frame drawn so far over before the draw: in draw
    // mode 1, when the effect reads it.
    virtual bool SwapsBeforeDraw() { return NeedsBackground() && drawMode.value == 1; }
    virtual void SetMaskTexture(ComHolder<IDirect3DTexture9>& mask);
    virtual VX_FX_Constructor* Clone() const = 0;
    // The class name the effect is filed under; it picks the effect file that serves links
    // whose bytes are not our effect format.
    virtual const char16_t* ClassName() const = 0;
    // False while the effect has nothing to draw (no effect, no picture): the brush then
    // asks for no target swap, so the frame drawn so far stays where it is.
    virtual bool CanDraw() const { return effect.Get() != nullptr; }

    // The common parameters: "Scale" (four floats), "Mask", "Background" and the technique.
    // The effect they were bound to, or null without one.
    ID3DXEffect* BindCommonParameters(VX_ABRender* renderer);
    // "Main" or "MainFX", "Scale" (two floats), "Mask", "Background", then the screen quad.
    void DrawScreenQuad(VX_ABRender* renderer);
    // The grid with "Main" in draw mode 0, the screen quad with "MainFX" otherwise.
    void DrawGridOrScreen(VX_ABRender* renderer);
    // A periodic value of the effect time and the phase (see WaveKind); 0 for other kinds.
    float TimeWave(int kind) const;
    // TimeWave (mode + 1), for the effects whose mode 0 selects no wave. A mode past the
    // kinds gives 0 as any other kind does, with no overflow at the top of the range.
    float TimeWaveAfter(std::int32_t mode) const {
        return mode < DoubleSine ? TimeWave(mode + 1) : 0.0f;
    }
    // TimeWave(kind) swinging between a1 at its top (1) and -a2 at its bottom (-1).
    float Swing(int kind, float a1, float a2) const {
        return TimeWave(kind) * (a1 + a2) * 0.5f + (a1 - a2) * 0.5f;
    }
    // An older record's mode moved up by `by` onto the current numbering. A stored mode too
    // large to move stays at the top of the range, past every kind, where it plays as any
    // unknown mode does: no overflow, and no wrap round to the constant modes below 2.
    static std::int32_t RaisedMode(std::int32_t stored, std::int32_t by) {
        return stored > INT32_MAX - by ? INT32_MAX : stored + by;
    }
    // The scale value used in shader constants: never below one raw step, so a raw value of
    // 0 divides nothing by zero.
    float SafeScale() const;
    // The current time line's fade, 1 without a time line.
    float Fade() const;
    // The scene picture's width and height from the document's view (1 for a side it has
    // none of): what placement positions are divided by for picture coordinates.
    static void PictureSize(float& w, float& h);
    // The placement quad's corners with their picture coordinates.
    void PlacementCorners(GridVertex corners[4]) const;

    // The time from `last` to `now`, held to 0.2 at most; `last` becomes `now`, and a `now`
    // before `last` starts the count again from there.
    static float StepSince(float& last, float now);
    // One step of a clock of an effect's own to `now`: StepSince its elapsed time, times its
    // speed, is its step, added to its running time.
    static void StepClock(MediaSpeedParam& clock, float now);
    // The current frame of the picture the link names, from the current document, in `held`
    // (which lets go of the texture it held before). Nothing without a document.
    static void TakeCurrentTexture(ComHolder<IDirect3DTexture9>& held, const VX_FileLink3& link);

    // The "VX_FX_Constructor" section after its header (versions 1 to 4), then the
    // scene-object section.
    bool Load(VX_IOF_Archive& archive, int version);
    void Save(VX_IOF_Archive& archive) const;

    MediaSpeedParam speed;
    float step = 0.0f;
    float effectTime = 0.0f;
    float previousTime = 0.0f;
    MediaParamT<int> drawMode{0};
    VX_HLSLEffectFile effectFile;
    UINTSclaleTo<float> scale{0.02f, 0.0f, 50};
    MediaQuad placement;
    MediaParamTB<int> spare{0};
    UINTSclaleTo<float> phase{0.06283186f, 0.0f, 0};
    GuidKey maskKey;
    ComHolder<IDirect3DTexture9> maskTexture;
    ComHolder<ID3DXEffect> effect;
    TexturedGrid grid;

protected:
    const char* Technique() const { return drawMode.value == 0 ? "Main" : "MainFX"; }
    // A 2 x 2 grid over the placement quad.
    void MakeQuadGrid();
};

// The base of a concrete effect class T deriving from Base: the clone is a copy of T, and T
// is filed under its T::Name.
template <class T, class Base = VX_FX_Constructor>
class VX_FXClass : public Base {
public:
    VX_FX_Constructor* Clone() const override { return new T(static_cast<const T&>(*this)); }
    const char16_t* ClassName() const override { return T::Name; }

    // The base's preparation, then a 2 x 2 grid over the placement quad: the preparation of
    // the effects that draw through such a grid.
    void PrepareGrid(ComHolder<IDirect3DTexture9>& mask) {
        Base::Prepare(mask);
        this->MakeQuadGrid();
    }

protected:
    // The base's section that follows the concrete fields: its header, then Base::Load.
    // False when the record was cut short before it.
    bool LoadBaseSection(VX_IOF_Archive& archive) {
        if (archive.Failed()) return false;
        return Base::Load(archive, archive.ReadSectionHeader());
    }
};

class VX_BrushObj final : public VX_ABObj {
public:
    // Takes ownership of the clone and prepares it with the mask the document keeps under
    // its key.
    explicit VX_BrushObj(VX_FX_Constructor* clone);

    void Draw(VX_ABRender* renderer) override { effect->Draw(renderer); }
    // Draw mode 1 swaps the layer's target first, when the effect has something to draw.
    void Render(VX_ABRender* renderer, int& depth) override;
    bool NeedsScreenCopy() override { return visible && effect->NeedsBackground(); }
    bool ReadsFrameBelow() override { return effect->NeedsBackground(); }
    bool IsSpareTargetMode() override {
        return effect->drawMode.value == 2 && effect->NeedsBackground();
    }
    void Update(float localTime) override { effect->AdvanceTime(localTime); }
    int GetCategory() override { return 4; }

    VX_FX_Constructor* Effect() const { return effect; }

private:
    VX_FX_Constructor* effect;  // owned as the VX_ABObj's constructor
};

// The effect file of ours that serves a class whose stored link holds bytes of another
// effect language; null for a class without one.
const VX_FileLink3* FallbackEffectFile(const char16_t* className);
