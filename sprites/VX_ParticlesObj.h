// VX_ParticlesObj: the one render object of every particle generator. It owns the generator
// clone and the quad batches the generator fills and draws, and forwards update, draw and
// the screen-copy question to it. The quad builders below write the four strip-ordered
// vertices (left-bottom, left-top, right-bottom, right-top) the generators draw.
#pragma once

#include <array>
#include <vector>

#include "player/VX_SimpleMesh.h"
#include "scene/KVI_RenderObj.h"

class VX_ParticleGenerator;
class MediaQuad;
class SmartCOLORREF;
struct GenParticle;

using QuadVertices = std::array<DX_V::PCT, 4>;

// A quad's 2D bounding rectangle.
struct QuadRect {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class VX_ParticlesObj final : public VX_ABObj {
public:
    // Takes ownership of the generator clone and binds it to this object.
    explicit VX_ParticlesObj(VX_ParticleGenerator* clone);
    ~VX_ParticlesObj() override;

    void Draw(VX_ABRender* renderer) override;
    bool NeedsScreenCopy() override;
    void Update(float localTime) override;
    bool TestPoint(const POINT& point, int reserved) override;
    // Every quad rectangle of every batch, batch by batch.
    void CollectBounds(std::vector<BoundsRect>& bounds) override;

    // Sizes the batch lists (batches, rectangles, counts) to n batches.
    void SetBatchCount(std::size_t n);
    std::size_t BatchCount() const { return batches.size(); }
    // Makes batch b hold n quads (at most the 16-bit index limit): the buffers are remade only
    // when the batch never held that many; fewer quads only lower the count drawn. False for
    // a batch that does not exist.
    bool ResizeBatch(std::size_t b, unsigned int n);
    // Locks the whole vertex buffer of the batch; false for a batch that does not exist or
    // a lock that gives no pointer. The caller unlocks.
    bool LockBatch(std::size_t b);
    void UnlockBatch(std::size_t b);
    // Copies the quad into place `index` of the locked batch and records its rectangle; an
    // index past the batch's quads or an unlocked batch writes nothing.
    void SetQuad(std::size_t b, unsigned int index, const QuadVertices& quad);
    // A square of side size x channel 1 centred on the particle, coloured by the colour with
    // alpha channel 2 x alphaFactor x the colour's alpha.
    void SetParticleQuad(std::size_t b, unsigned int index, const GenParticle& p, float size,
                         float alphaFactor, const SmartCOLORREF& colour);
    // A width x height quad (both times channel 1) turned by channel 4 about the particle,
    // into batch 0.
    void SetRotatedParticleQuad(unsigned int index, const GenParticle& p, float width, float height,
                                float alphaFactor, const SmartCOLORREF& colour);

    VX_IndexedMesh<DX_V::PCT>& Batch(std::size_t b) { return batches[b]; }
    unsigned int QuadCount(std::size_t b) const { return b < quadCounts.size() ? quadCounts[b] : 0; }
    const std::vector<QuadRect>& Rects(std::size_t b) const { return rects[b]; }
    VX_ParticleGenerator* Generator() const { return generator; }

private:
    std::vector<VX_IndexedMesh<DX_V::PCT>> batches;
    std::vector<std::vector<QuadRect>> rects;
    std::vector<unsigned int> quadCounts;
    VX_ParticleGenerator* generator;  // owned as the VX_ABObj's constructor
};

// The colour byte of a channel in 0..1: 255 from 1 up, 0 from 0 down, else x * 255 + 0.5
// truncated.
BYTE ChannelByte(float x);
// A << 24 | R << 16 | G << 8 | B from the COLORREF's bytes and the alpha byte, each through
// ChannelByte(byte / 255).
D3DCOLOR QuadColor(COLORREF colour, float alpha);
// The tint's colour with its own alpha times `alpha` (0..1).
D3DCOLOR TintColour(const SmartCOLORREF& tint, float alpha);
// Every vertex of the quad in the colour.
void Paint(QuadVertices& quad, D3DCOLOR colour);
// The quad's texture turned across its width (horizontal) and its height (vertical).
void MirrorQuad(QuadVertices& quad, bool horizontal, bool vertical);

// The quad builders; every vertex gets colour 0xFFFFFFFF and, but for the segment quad, the
// texture coordinates (0,1), (0,0), (1,1), (1,0).
QuadVertices BuildCenteredQuad(const D3DXVECTOR3& centre, float w, float h);
QuadVertices BuildCornerQuad(const D3DXVECTOR3& corner, float w, float h);
QuadVertices BuildOrientedQuad(const D3DXVECTOR3& centre, const D3DXVECTOR3& a,
                               const D3DXVECTOR3& b, float k);
// From p along d (of length L) with widths a at the start and b at the end; a zero length
// gives a quad of no width.
QuadVertices BuildSegmentQuad(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float length, float a,
                              float b);
// Corners 1, 0, 3, 2 of the quad.
QuadVertices QuadFromMediaQuad(const MediaQuad& quad);
