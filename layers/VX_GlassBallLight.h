// VX_GlassBallLight: a 2D light layer that shows its slide inside a glass ball. The finished
// frame is drawn through a bump-mapped sphere onto a square, so that it looks refracted;
// around the disc lies an environment (a two-colour gradient or a picture), with two overlays
// on the ball and a stand below it. The frame inside can scroll sideways or sway.
#pragma once

#include <array>

#include "platform/win32/types.h"
#include "player/ScreenQuad.h"
#include "player/VX_2D_Light.h"
#include "scene/SmartCOLORREF.h"
#include "scene/UINTSclaleTo.h"

class VX_GlassBallLight : public VX_2D_Light {
public:
    // The square's vertices: position and two texture-coordinate pairs (the second unused).
    struct BallVertex {
        float x, y, z;
        float u, v;
        float u2, v2;
    };
    static constexpr DWORD BallFvf = D3DFVF_XYZ | D3DFVF_TEX2;
    static_assert(sizeof(BallVertex) == 28);

    VX_GlassBallLight();
    ~VX_GlassBallLight() override;

    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    void RestoreDeviceResources() override;
    void SetDefaultStates() override;
    void ReleaseDeviceResources() override;
    // The ball's textures and buffers and the pictures it holds.
    void ReleaseOwnResources() override;
    void DrawViewBorders(int argument) override;
    void DrawBackground(int argument) override { VX_2D_Light::DrawBackground(0); }
    void Update(float t) override;
    void ApplyView(const QuadGeometry& placement) override;
    void SetViewMode(int mode) override;
    bool WantsOffscreen() override { return bordersOnly.value == 0; }

    // The generated textures, as written into their levels.
    static std::vector<std::uint32_t> BumpTexels();  // V16U16: du low word, dv high word
    static std::vector<std::uint8_t> DiscMaskTexels();
    // Level `level` of the gradient for a side of `side` texels at that level.
    static std::vector<D3DCOLOR> GradientTexels(COLORREF top, COLORREF bottom, unsigned int side);

    void UpdateBallScale();
    void SetBallTransforms(bool flag);

    VX_ImageFileLink overlayLinkA;
    VX_ImageFileLink overlayLinkB;
    VX_ImageFileLink standLink;
    VX_ImageFileLink environmentLink;
    UINTSclaleTo<float> turnSpeed{0.03f, 0.0f, 33u};
    MediaParamTB<POINT> ballOffset{POINT{0, 0}};
    MediaParamT<unsigned int> ballSize{100u};
    MediaParamT<unsigned int> lensStrength{0u};
    MediaParamT<int> bordersOnly{0};
    MediaParamT<int> showOverlayA{1};
    MediaParamT<int> showOverlayB{1};
    MediaParamT<int> showStand{0};
    MediaParamT<int> useEnvironmentPicture{0};
    MediaParamT<int> turnMode{3};
    SmartCOLORREF gradientTop{0};
    SmartCOLORREF gradientBottom{0};

    // The ball's geometry as the last ApplyView left it.
    float cameraDistance = -600.0f;
    float lensScale = 1.0f;
    float lensShift = 0.0f;
    float swayAmplitude = 0.0f;
    float fitScaleY = 1.0f;
    float fitScaleX = 1.0f;
    int ballViewMode = 1;
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    float pictureScaleX = 1.0f;
    float pictureScaleY = 1.0f;
    float swayValue = 0.0f;
    // The turn clock, this layer's own.
    float angle = 0.0f;
    float previousTime = 0.0f;
    bool clockStarted = false;

    IDirect3DTexture9* BumpMap() const { return bumpMap.Get(); }
    IDirect3DTexture9* DiscMask() const { return discMask.Get(); }
    IDirect3DTexture9* Gradient() const { return gradient.Get(); }
    IDirect3DTexture9* Environment() const { return environment.Get(); }
    const D3DXMATRIX& TextureMatrix() const { return textureMatrix; }
    const std::array<QuadGeometry, 2>& RollingGeometry() const { return rolling; }

private:
    void BuildTextures();
    void BuildGradient();
    void DrawSquare(IDirect3DVertexBuffer9* buffer);
    // Width over height of the stored placement; 1 when it has no height.
    float PlacementAspect() const;
    void CornerSize(float& cw, float& ch) const;

    ComHolder<IDirect3DVertexBuffer9> ballBuffer;
    ComHolder<IDirect3DVertexBuffer9> standBuffer;
    ComHolder<IDirect3DTexture9> bumpMap;
    ComHolder<IDirect3DTexture9> discMask;
    ComHolder<IDirect3DTexture9> gradient;
    TextureInfo environmentPicture;
    ComHolder<IDirect3DTexture9> environment;  // the gradient or the environment picture
    ComHolder<IDirect3DTexture9> overlayA;
    ComHolder<IDirect3DTexture9> overlayB;
    ComHolder<IDirect3DTexture9> stand;
    std::array<ScreenQuad, 4> blackQuads;
    TexturedScreenQuad glassBackground;
    std::array<TexturedScreenQuad, 2> rollingQuads;
    std::array<QuadGeometry, 2> rolling;
    D3DXMATRIX textureMatrix;
};
