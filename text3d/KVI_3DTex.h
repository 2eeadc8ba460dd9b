// KVI_3DTex: a line of text as a lit, extruded mesh stored in the archive (one subset per
// letter) with the text's bounding quad and one quad per letter in mesh units. The whole
// text can turn, swing or pulse about its centre, each letter can run one of six small
// animations with a delay from letter to letter, and the line can bend along an arc.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9mesh.h"
#include "scene/ComHolder.h"
#include "scene/MediaQuad.h"
#include "scene/UINTSclaleTo.h"
#include "text3d/KVI_Text.h"

// The mesh block of the archive: its header and the three raw blocks, checked before a mesh
// is made from them.
struct TextMeshBlock {
    std::int32_t faces = 0;
    std::int32_t vertices = 0;
    std::int32_t options = 0;
    std::int32_t fvf = 0;
    std::int32_t vertexSize = 0;
    std::vector<std::uint8_t> vertexBytes;
    std::vector<std::uint16_t> indices;  // three per face, as 16-bit values
    std::vector<std::uint32_t> attributes;
};

// Reads the header and the three blocks. The blocks are always passed over, so the stream
// stays in step; false (with the stream in step) when the block cannot make a mesh: a vertex
// size that is not the format's, counts out of range, an index past the vertices. Sizes the
// bytes left cannot hold fail the stream.
bool ReadTextMeshBlock(VX_IOF_Archive& archive, TextMeshBlock& block);

class KVI_3DTex : public KVI_Text {
public:
    // Vertices a 16-bit index can reach, and the faces a text mesh may have.
    static constexpr std::int32_t MaxVertices = 65535;
    static constexpr std::int32_t MaxFaces = 1 << 20;

    KVI_3DTex();
    KVI_3DTex(const KVI_3DTex& other);
    KVI_3DTex& operator=(const KVI_3DTex&) = delete;
    ~KVI_3DTex() override;

    // Clears the motion and letter clocks (their steps stay).
    void Restart() override;
    void LoadResources() override {}
    void Draw(VX_ABRender* renderer) override;
    void Update(float t) override;
    KVI_Text* Clone() const override { return new KVI_3DTex(*this); }

    // The "KVI_3DTex" section after its header, then the "KVI_Text" section.
    bool Load(VX_IOF_Archive& archive, int version);
    // Makes the mesh on the current device from a checked block; no mesh when it fails.
    void CreateMesh(const TextMeshBlock& block);

    // The letter matrix of one letter for the animation value a (1 at rest).
    D3DXMATRIX LetterMatrix(const MediaQuad& letter, float a) const;
    // The bend of one letter along the arc, after its animation.
    void Bend(D3DXMATRIX& m, const MediaQuad& letter) const;

    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    UINTSclaleTo<float> depth{0.004f, 0.001f, 0};
    std::int32_t lightKind = 1;
    MediaParamT<unsigned int> ambient{0u};
    MediaParamT<unsigned int> lightAngleB{90u};
    MediaParamT<unsigned int> lightAngleA{90u};
    MediaParamT<int> rotationAxis{0};
    MediaParamT<int> motionMode{0};
    UINTSclaleTo<float> motionAmplitude{1.0f, 0.0f, 0};
    MediaSpeedParam motionSpeed;
    float motionTotal = 0.0f;
    float motionLast = 0.0f;
    MediaParamT<int> letterMode{0};
    MediaParamT<int> letterRepeat{0};
    MediaParamT<unsigned int> letterAmplitude{0u};
    MediaSpeedParam letterSpeed;
    float letterTotal = 0.0f;
    float letterLast = 0.0f;
    UINTSclaleTo<float> letterDelay{0.001f, 0.0f, 0};
    UINTSclaleTo<float> letterPeriod{0.2f, 0.0f, 0};
    ComHolder<ID3DXMesh> mesh;
    MediaQuad bounds;
    std::vector<MediaQuad> letters;
    UINTSclaleTo<float> bendAngle{1.0f, 0.0f, 0};
    MediaParamT<int> bendSide{0};

    // Run-time state.
    D3DXMATRIX baseMatrix;
    D3DXMATRIX textMatrix;
    std::vector<D3DXMATRIX> letterMatrices;
};
