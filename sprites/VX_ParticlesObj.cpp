/*
 * Keeps a generator's quads in vertex buffers and turns particles into such quads. A generator
 * sizes its batches with SetBatchCount and ResizeBatch, locks one, writes through SetQuad or the
 * particle helpers built on it, and unlocks it again. The lists batches, rects and quadCounts run
 * in parallel by batch index, and the rectangles SetQuad records are what CollectBounds reports.
 * The free functions build quads in one strip order and pack colours without touching any object's
 * state.
 */
#include "sprites/VX_ParticlesObj.h"

#include <algorithm>
#include <cmath>

#include "scene/MediaQuad.h"
#include "scene/SmartCOLORREF.h"
#include "sprites/GenParticle.h"
#include "sprites/VX_ParticleGenerator.h"

VX_ParticlesObj::VX_ParticlesObj(VX_ParticleGenerator* clone) : VX_ABObj(clone), generator(clone) {
    // The batch lists are constructed before this body runs, so the generator's binding can
    // already size batches and write quads.
    if (generator) generator->BindRenderObject(this);
}

VX_ParticlesObj::~VX_ParticlesObj() = default;

void VX_ParticlesObj::Draw(VX_ABRender* renderer) {
    if (generator) generator->Draw(renderer, this);
}

bool VX_ParticlesObj::NeedsScreenCopy() {
    return visible && generator && generator->NeedsScreenCopy();
}

void VX_ParticlesObj::Update(float localTime) {
    if (generator) generator->Update(localTime, this);
}

bool VX_ParticlesObj::TestPoint(const POINT& point, int) {
    return generator && generator->HitTest(point.x, point.y);
}

void VX_ParticlesObj::CollectBounds(std::vector<BoundsRect>& bounds) {
    for (std::size_t b = 0; b < rects.size(); ++b)
        for (const QuadRect& r : rects[b])
            bounds.push_back(BoundsRect{r.left, r.top, r.left + r.width, r.top + r.height});
}

void VX_ParticlesObj::SetBatchCount(std::size_t n) {
    batches.resize(n);
    rects.resize(n);
    // A new batch starts at 0 quads, so SetQuad refuses every index in it until ResizeBatch has
    // been called.
    quadCounts.resize(n, 0);
}

bool VX_ParticlesObj::ResizeBatch(std::size_t b, unsigned int n) {
    if (b >= batches.size()) return false;
    n = std::min<unsigned int>(n, VX_IndexedMesh<DX_V::PCT>::MaxQuads);
    VX_IndexedMesh<DX_V::PCT>& mesh = batches[b];
    // A quad is two triangles, so a batch made for 100 quads has 200 primitives. Asking for 60
    // needs 120 and keeps the buffer; asking for 150 needs 300 and remakes it, so the quads must
    // then be written again.
    if (!mesh.vertices.buffer || mesh.indexedPrimitiveCount < int(2 * n)) {
        mesh.vertices.Release();
        mesh.SetQuadCount(n);
    }
    // Places that remain keep their old rectangles until SetQuad writes them again.
    rects[b].resize(n);
    quadCounts[b] = n;
    return true;
}

bool VX_ParticlesObj::LockBatch(std::size_t b) {
    if (b >= batches.size()) return false;
    return batches[b].vertices.Lock() != nullptr;
}

void VX_ParticlesObj::UnlockBatch(std::size_t b) {
    if (b < batches.size()) batches[b].vertices.Unlock();
}

void VX_ParticlesObj::SetQuad(std::size_t b, unsigned int index, const QuadVertices& quad) {
    if (b >= batches.size() || index >= quadCounts[b]) return;
    VertexBufferHolder& vertices = batches[b].vertices;
    // Place 3 fills vertices 12 to 15 and so needs a buffer of at least 16. The quad count alone
    // does not prove that the buffer is that large.
    if (!vertices.locked || 4 * std::size_t(index) + 4 > vertices.vertexCount) return;
    auto* out = static_cast<DX_V::PCT*>(vertices.locked) + 4 * std::size_t(index);
    std::copy(quad.begin(), quad.end(), out);
    // Starting from the first vertex and widening over all four gives a correct rectangle for
    // turned quads too, whatever the corner order; z is left out.
    float left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (const DX_V::PCT& v : quad) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    rects[b][index] = QuadRect{left, top, right - left, bottom - top};
}

namespace {

D3DCOLOR ParticleColour(const GenParticle& p, float alphaFactor, const SmartCOLORREF& colour) {
    // The colour's alpha byte is brought to 0..1 here: a channel of 0.5, a factor of 1 and a byte
    // of 128 give about 0.251, which QuadColor packs as 64.
    const float alpha = p.channel[GenParticle::Alpha] * alphaFactor * float(colour.Alpha()) / 255.0f;
    return QuadColor(colour.value, alpha);
}

}  // namespace

void Paint(QuadVertices& quad, D3DCOLOR colour) {
    for (DX_V::PCT& v : quad) v.color = colour;
}

D3DCOLOR TintColour(const SmartCOLORREF& tint, float alpha) {
    return QuadColor(tint.value, float(tint.Alpha()) * alpha / 255.0f);
}

void MirrorQuad(QuadVertices& quad, bool horizontal, bool vertical) {
    // In strip order vertices 0 and 1 are the left side and 2 and 3 the right, so u changes places
    // across the quad.
    if (horizontal) {
        std::swap(quad[0].u, quad[2].u);
        std::swap(quad[1].u, quad[3].u);
    }
    // The pairs are diagonal, which works because opposite corners lie in opposite rows: v of 1,
    // 0, 1, 0 becomes 0, 1, 0, 1.
    if (vertical) {
        std::swap(quad[0].v, quad[3].v);
        std::swap(quad[1].v, quad[2].v);
    }
}

void VX_ParticlesObj::SetParticleQuad(std::size_t b, unsigned int index, const GenParticle& p,
                                      float size, float alphaFactor, const SmartCOLORREF& colour) {
    const float side = size * p.channel[GenParticle::Size];
    QuadVertices quad = BuildCenteredQuad(p.position, side, side);
    Paint(quad, ParticleColour(p, alphaFactor, colour));
    SetQuad(b, index, quad);
}

void VX_ParticlesObj::SetRotatedParticleQuad(unsigned int index, const GenParticle& p, float width,
                                             float height, float alphaFactor,
                                             const SmartCOLORREF& colour) {
    const float s = p.channel[GenParticle::Size];
    const float angle = p.channel[GenParticle::Angle];
    const float c = std::cos(angle);
    const float n = std::sin(angle);
    // The half-axes of the quad turned about z by the angle (row vectors: x' = x c - y s).
    const D3DXVECTOR3 a(width * s * c, width * s * n, 0.0f);
    const D3DXVECTOR3 bAxis(-height * s * n, height * s * c, 0.0f);
    // The two axes carry the full width and height; the builder halves them. With a width of 10, a
    // size channel of 1 and angle 0, the sides lie 5 to the left and right of the particle.
    QuadVertices quad = BuildOrientedQuad(p.position, a, bAxis, 1.0f);
    Paint(quad, ParticleColour(p, alphaFactor, colour));
    SetQuad(0, index, quad);
}

BYTE ChannelByte(float x) {
    if (x >= 1.0f) return 255;
    // Written as a negated test so that a NaN, which fails every comparison, also gives 0 and
    // never reaches the cast.
    if (!(x > 0.0f)) return 0;
    return BYTE(x * 255.0f + 0.5f);
}

// A COLORREF keeps red in its lowest byte while a D3DCOLOR keeps blue there, so the bytes are
// taken apart and repacked: 0x000000FF with alpha 1 becomes 0xFFFF0000. The top byte of the
// COLORREF is ignored.
D3DCOLOR QuadColor(COLORREF colour, float alpha) {
    const float r = float(GetRValue(colour)) / 255.0f;
    const float g = float(GetGValue(colour)) / 255.0f;
    const float b = float(GetBValue(colour)) / 255.0f;
    return (D3DCOLOR(ChannelByte(alpha)) << 24) | (D3DCOLOR(ChannelByte(r)) << 16) |
           (D3DCOLOR(ChannelByte(g)) << 8) | D3DCOLOR(ChannelByte(b));
}

namespace {

DX_V::PCT Vertex(const D3DXVECTOR3& p, float u, float v) {
    return DX_V::PCT{p.x, p.y, p.z, 0xFFFFFFFFu, u, v};
}

// The texture coordinates go by argument position, so callers must pass left-bottom, left-top,
// right-bottom, right-top. Bottom means the larger y, as in BuildCenteredQuad.
QuadVertices WithStripUv(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2,
                         const D3DXVECTOR3& v3) {
    return {Vertex(v0, 0.0f, 1.0f), Vertex(v1, 0.0f, 0.0f), Vertex(v2, 1.0f, 1.0f),
            Vertex(v3, 1.0f, 0.0f)};
}

}  // namespace

QuadVertices BuildCenteredQuad(const D3DXVECTOR3& c, float w, float h) {
    return WithStripUv(D3DXVECTOR3(c.x - w / 2, c.y + h / 2, c.z),
                       D3DXVECTOR3(c.x - w / 2, c.y - h / 2, c.z),
                       D3DXVECTOR3(c.x + w / 2, c.y + h / 2, c.z),
                       D3DXVECTOR3(c.x + w / 2, c.y - h / 2, c.z));
}

QuadVertices BuildCornerQuad(const D3DXVECTOR3& c, float w, float h) {
    return WithStripUv(D3DXVECTOR3(c.x, c.y + h, c.z), D3DXVECTOR3(c.x, c.y, c.z),
                       D3DXVECTOR3(c.x + w, c.y + h, c.z), D3DXVECTOR3(c.x + w, c.y, c.z));
}

QuadVertices BuildOrientedQuad(const D3DXVECTOR3& m, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                               float k) {
    const float h = k / 2.0f;
    // With a = (1,0), b = (0,1) and k = 10 the corners are m plus (-5,5), (-5,-5), (5,5) and
    // (5,-5), the same as a centred quad of side 10.
    return WithStripUv(m + (b - a) * h, m - (a + b) * h, m + (a + b) * h, m + (a - b) * h);
}

QuadVertices BuildSegmentQuad(const D3DXVECTOR3& p, const D3DXVECTOR3& d, float length, float a,
                              float b) {
    // n is perpendicular to d and half a unit long, provided that length really is the length of
    // d. For d = (10,0) and length 10 it is (0,0.5), so a = 4 puts the start corners 2 to each
    // side of p. The test avoids a division by zero.
    const D3DXVECTOR3 n = length != 0.0f && std::isfinite(length)
                              ? D3DXVECTOR3(-d.y, d.x, 0.0f) / (2.0f * length)
                              : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 e = p + d;
    const D3DXVECTOR3 v[4] = {p + n * a, p - n * a, e + n * b, e - n * b};
    QuadVertices quad{};
    for (std::size_t i = 0; i < 4; ++i) quad[i] = DX_V::PCT{v[i].x, v[i].y, v[i].z, 0xFFFFFFFFu, 0, 0};
    return quad;
}

QuadVertices QuadFromMediaQuad(const MediaQuad& q) {
    // Corner 0 thus gets the texture's (0,0) and corner 3 its (1,1).
    return WithStripUv(q.Corner(1), q.Corner(0), q.Corner(3), q.Corner(2));
}
