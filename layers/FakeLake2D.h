// FakeLake2D: a 2D light layer that turns the bottom band of the picture into a lake: the band
// mirrors the strip of picture above it, disturbed by a bump map whose perturbation turns over
// time, tinted by a colour that fades towards the shore, with a soft band along the shoreline.
#pragma once

#include <array>

#include "player/ColorQuad.h"
#include "player/ScreenQuad.h"
#include "player/VX_2D_Light.h"
#include "player/VertexBufferHolder.h"
#include "scene/GuidKey.h"
#include "scene/UINTSclaleTo.h"

class FakeLake2D : public VX_2D_Light {
public:
    // A lake-plane vertex: position, bump coordinates, reflection coordinates.
    struct LakeVertex {
        float x, y, z;
        float bu, bv;
        float ru, rv;
    };
    // Two texture sets: the 28-byte vertex the plane is drawn with.
    static constexpr DWORD LakeFvf = D3DFVF_XYZ | D3DFVF_TEX2;
    static_assert(sizeof(LakeVertex) == 28);
    static constexpr int MaxReflectionSize = 6;

    // The lake plane: a frame node with its six vertices, two triangles.
    struct LakePlane : VX_Frame {
        void Create();
        // Positions and reflection coordinates of the quad's corners (strip order).
        void WriteQuad(const QuadGeometry& quad);
        void SetBumpTiling(float a);
        VertexBufferHolder vertices;
        D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLELIST;
        UINT primitiveCount = 2;
    };

    FakeLake2D();

    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    void DrawMeshObject(SpriteArrayDrawSource& object) override;
    void DrawTexturedMesh(TexturedGridObject& grid, int argument) override;
    void RestoreDeviceResources() override;
    void SetDefaultStates() override;
    void DrawBackground(int argument) override;
    void Update(float t) override;
    void ResetView() override;
    // The reflection's copy, the bump map and the plane's buffer.
    void ReleaseOwnResources() override;

    // Lake fraction f within 0 ... 0.5.
    float LakeFraction() const;
    int ReflectionSize() const;
    // The size n of the reflection's copy (side 128 << n): the reflection size, but no
    // larger than gives each pixel of the largest target the lake is drawn on a texel of its
    // own. A larger copy of a picture shows the same at many times the memory (an 8192-texel
    // copy per slide at the largest reflection size).
    int ReflectionCopySize();
    // The reflection's copy of the picture, made at the first draw (when the slide has told
    // the layer whether it reads the frame, and so which targets it draws on) and again when
    // the picture or the size it needs changes.
    void UpdateReflection();
    // The lake quad: (0, H), (0, H(1 - f)), (W, H), (W, H(1 - f)) with its reflection v.
    QuadGeometry LakeQuad() const;
    // Height of the shore band: upwards (negative), shore-band picture pixels.
    float ShoreHeight() const;
    void SetupLakeGeometry();
    void PlaceTintQuads();
    void SetTintColour();
    void BuildNormalMap();
    void SetupBumpStages();

    MediaSpeedParam speed;
    UINTSclaleTo<float> bumpTiling{0.01f, 0.0f, 100u};
    UINTSclaleTo<float> lakeFraction{-0.005f, 0.5f, 25u};
    UINTSclaleTo<float> greyMix{0.01f, 0.0f, 100u};
    UINTSclaleTo<float> tintAlpha{0.008f, 0.0f, 31u};
    UINTSclaleTo<float> tintFade{0.01f, 0.0f, 58u};
    MediaParamT<unsigned int> bumpAmplitude{25u};
    MediaParamT<unsigned int> shoreBand{7u};
    MediaParamT<int> reflectionSize{1};
    MediaParamT<COLORREF> colour{0x00408000u};  // red 0, green 128, blue 64
    TexturedScreenQuad reflection;
    // What the copy was made of and at.
    ComHolder<IDirect3DTexture9> reflectionSource;
    int reflectionMadeAt = -1;
    ColorQuad tintQuad;
    ColorQuad shoreQuad;
    D3DXMATRIX bumpMatrix;
    LakePlane lakePlane;
    GuidKey bumpKey;
    ComHolder<IDirect3DTexture9> bumpMap;
    std::uint8_t bumpBuilt = 1;
    // The bump rotation clock.
    float clockTime = 0.0f;
    float clockLast = 0.0f;

private:
    D3DCOLOR TintRgb() const;
};
