// KVI_2DTex: flat text shown from three images the archive brings (text mask, text effect,
// background) on two one-cell grids placed by a quad, through one effect with the techniques
// "Background", "Shadow", "MainColorFill" and "MainTexFill". The text is filled with the font
// colour or a tiled fill picture, casts an optional shadow and fades or slides in and out by
// its time line in one of eight modes.
#pragma once

#include <vector>

#include "player/TextureFrames.h"
#include "player/TexturedGrid.h"
#include "scene/ComHolder.h"
#include "scene/KVI_Timing.h"
#include "scene/MediaDirection.h"
#include "scene/MediaQuad.h"
#include "scene/SmartCOLORREF.h"
#include "scene/TextEffectParams.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_SafePtr.h"
#include "text3d/KVI_Text.h"

// Start and end of one faded value pair: alpha, texture shift (x, y) and fade position (x, y).
struct TextFadeTable {
    float alphaStart = 1.0f, alphaEnd = 1.0f;
    float shiftStart[2] = {0.0f, 0.0f}, shiftEnd[2] = {0.0f, 0.0f};
    float posStart[2] = {0.0f, 0.0f}, posEnd[2] = {0.0f, 0.0f};
};

// What one frame's text pass uses: the values at the fade, after the time line's state.
struct TextFadeValues {
    float alpha = 1.0f;
    float shift[2] = {0.0f, 0.0f};
    float pos[2] = {0.0f, 0.0f};
};

class KVI_2DTex : public KVI_Text {
public:
    // Resource ids in "common_res.dll": the text effect and the default fill picture.
    static constexpr int TextEffectId = 232;
    static constexpr int FillPictureId = 297;

    KVI_2DTex();
    KVI_2DTex(const KVI_2DTex& other);
    KVI_2DTex& operator=(const KVI_2DTex&) = delete;
    ~KVI_2DTex() override;

    void LoadResources() override;
    void Draw(VX_ABRender* renderer) override;
    void Update(float t) override;
    KVI_Text* Clone() const override { return new KVI_2DTex(*this); }

    // The "KVI_2DTex" section after its header, then the "KVI_Text" section.
    bool Load(VX_IOF_Archive& archive, int version);

    // The text window (ou, ov, du, dv): the part of the mask texture the quad shows at one
    // texel per scene unit, placed by the alignments. False without a mask of some size.
    bool LayOutWindow();
    // The fade tables of the two modes from the text window and the mask's extents.
    void ComputeFadeTables();
    // The values of the text pass for the time line's state and fade.
    TextFadeValues FadeValues(int state, float fade) const;
    // Whether the three pictures can be drawn: each has a texture.
    bool HasPictures() const;

    VX_HLSLEffectFile effectLink;
    MediaQuad quad;
    TextEffectParams effect1;
    TextEffectParams effect2;
    TextEffectParams shadow;
    MediaParamT<unsigned int> unsignedValue1{0u};
    MediaDirection shadowDirection;
    VX_NamedFileLink pictures;
    MediaParamT<int> fillMode{0};
    VX_NamedFileLink fillPictures;
    UINTSclaleTo<float> fillScale{0.01f, 0.0f, 100};
    // Speed of the object's clock; its step, total and last time are the clock.
    MediaSpeedParam speed;
    float clockTotal = 0.0f;
    float clockLast = 0.0f;
    SmartCOLORREF colourA;
    SmartCOLORREF colourB;
    MediaParamT<unsigned int> unsignedValue2{0u};
    MediaParamT<unsigned int> unsignedValue3{0u};
    MediaParamT<int> fadeInMode{0};
    MediaParamT<int> fadeOutMode{0};
    VX_SafePtr<KVI_Timing> timeLine;

    // Run-time state.
    std::vector<TextureFrames> pictureFrames;
    TextureFrames fillFrames;
    TexturedGrid textGrid;
    TexturedGrid backgroundGrid;
    ComHolder<ID3DXEffect> effect;
    // The text window in texture coordinates.
    float ou = 0.0f, ov = 0.0f, du = 1.0f, dv = 1.0f;
    TextFadeTable fadeIn;
    TextFadeTable fadeOut;

private:
    // The matrix "wvpMatrix" of a grid: its world composed with the view, then view and
    // projection of the current view state.
    void SetGridMatrix(ID3DXEffect* fx, const TexturedGrid& grid) const;
};
