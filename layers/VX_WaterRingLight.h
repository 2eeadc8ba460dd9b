// VX_WaterRingLight: a 2D light layer that shows the slide through a rippling water surface
// seen from above, lit by one directional light with specular highlights; rings spread from
// random drops at a set rate. Mode 0 puts only the picture under the water, mode 1 the whole
// frame (drawn off-screen first).
#pragma once

#include "layers/RippleField.h"
#include "player/VX_2D_Light.h"
#include "scene/UINTSclaleTo.h"

class VX_WaterRingLight : public VX_2D_Light {
public:
    VX_WaterRingLight();

    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    void RestoreDeviceResources() override;
    void SetDefaultStates() override;
    void ReleaseDeviceResources() override;
    // The ripple's buffers and cells.
    void ReleaseOwnResources() override;
    void DrawViewBorders(int argument) override;
    void DrawBackground(int argument) override;
    void Update(float t) override;
    void ApplyView(const QuadGeometry& placement) override;
    void SetViewMode(int mode) override;
    void BeginOffscreen() override;
    ComHolder<IDirect3DTexture9> EndOffscreen(bool clear) override;
    bool WantsOffscreen() override { return mode.value == 1; }

    void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>& mesh, ComHolder<ID3DXEffect>* effect,
                           unsigned int first, unsigned int count) override;
    void DrawParts(MeshPart& part) override;
    void DrawMeshObject(SpriteArrayDrawSource& object) override;
    void DrawTwoSided(MeshPart& part) override;
    void DrawScreenColored(ScreenQuad* quad) override;
    void DrawScreenSprites(TexturedScreenQuad& quad) override;

    // The picture (or the frame) seen through the water.
    void DrawWater(IDirect3DTexture9* texture);
    // The surface sized to the picture's aspect, with one drop in it.
    void ResizeRipple();

    // The parameters as the simulation uses them.
    float StepFactor() const;
    float RowFactor() const;
    float ColumnFactor() const;
    float DropStrength() const;
    float Damping() const;
    float RefractionDepth() const;

    MediaParamT<int> mode{0};
    MediaParamT<unsigned int> step{0u};
    MediaParamT<unsigned int> rows{0u};
    MediaParamT<unsigned int> columns{0u};
    MediaParamT<unsigned int> dropStrength{50u};
    MediaParamT<unsigned int> damping{50u};
    MediaParamT<unsigned int> depth{20u};
    UINTSclaleTo<float> dropRate{0.016666668f, 0.0f, 30u};
    UINTSclaleTo<float> specularLevel{0.01f, 0.0f, 90u};
    UINTSclaleTo<float> specularPower{0.79999995f, 0.0f, 50u};
    RippleField ripple;
    D3DVECTOR lightDirection{0.5f, 1.0f, -1.0f};
    D3DCOLORVALUE lightColour{1.0f, 1.0f, 1.0f, 1.0f};
    D3DXMATRIX world;
    D3DXMATRIX viewMatrix;
    D3DXMATRIX eye;
    D3DXMATRIX projectionMatrix;
    float lastDropTime = 0.0f;

private:
    // Height over width of the picture; 1 for a picture without size.
    float PictureAspect() const;
    void ApplyOwnView(const QuadGeometry& p);
    D3DMATERIAL9 Material() const;
};
