/*
 * Grows curve-shaped stripes from parent particles and draws them as textured bands. SpawnFor has
 * the physics make the stripes, within the particle budget if there is one, and Advance steps them
 * there. UpdateParticles turns their points into vertices and triangles in one mesh slot, sampled
 * by BuildSamples and shaped by Profile; Render draws that slot and adds the inner glow. The
 * physics is held both directly and through the selector, and the two must name the same object.
 */
#include "particles/engine/KVI_PSTree_Curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PSTree_Curve, KVI_IOF_Item> curveReader(u"KVI_PSTree_Curve");

// a / b for a part of length b: a part of no length is passed at once.
float PartRatio(float a, float b) {
    if (b > 0.0f) return a / b;
    return a > 0.0f ? 1.0f : 0.0f;
}

float Evaluate(const KVI_CustomGraph& graph, float x) {
    const KVI_VGraph* g = graph.value.Get();
    return g ? g->Evaluate(x) : 1.0f;
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float f) { return a + (b - a) * f; }

// Moves sample `to` along the segment from `from` so that its u is exactly `u`.
void MoveTo(KVI_PSTree_Curve::Sample& to, const KVI_PSTree_Curve::Sample& from, float u) {
    const float span = to.u - from.u;
    const float f = span != 0.0f ? (u - from.u) / span : 1.0f;
    to.position = Lerp(from.position, to.position, f);
    to.u = u;
}

void ReadGraph(VX_IOF_Archive& archive, KVI_CustomGraph& graph) {
    VX_SafePtr<KVI_VGraph> read(archive.ReadVGraph());
    graph.FollowChangeSource(read.Get());
    if (graph.value.Get() != read.Get()) graph.SetValue(read);
}

void WriteGraph(VX_IOF_Archive& archive, const KVI_CustomGraph& graph) {
    if (const KVI_VGraph* g = graph.value.Get()) g->Store(archive);
}

}  // namespace

KVI_PSTree_Curve::KVI_PSTree_Curve() {
    physics = VX_SafePtr<KVI_PtclSys_Physics>(new KVI_PtclSysPhys_FractalCurv());
    selector.Select(1, physics);
}

// Null when there is no physics or it is of another kind, so callers test the result.
KVI_PtclSysPhys_Curves* KVI_PSTree_Curve::Curves() const {
    return dynamic_cast<KVI_PtclSysPhys_Curves*>(physics.Get());
}

void KVI_PSTree_Curve::Restart() {
    if (KVI_PtclSysPhys_Curves* curves = Curves()) curves->RebuildStripes();
}

void KVI_PSTree_Curve::GiveCell(TransformParticle& root) const {
    const KVI_TextureSRC* source = texture.value.Get();
    // A stored grid of 0 counts as one cell.
    const int gc = source ? int(std::clamp<std::uint32_t>(source->columns, 1, 0x7FFF)) : 1;
    const int gr = source ? int(std::clamp<std::uint32_t>(source->rows, 1, 0x7FFF)) : 1;
    const int column = platform::Rand() % gc;
    const int row = platform::Rand() % gr;
    // Cell size, then offset, as parts of the texture: with 4 columns and 2 rows, column 3 and row
    // 1 give 0.25, 0.5, 0.75 and 0.5.
    root.spriteCell[0] = 1.0f / float(gc);
    root.spriteCell[1] = 1.0f / float(gr);
    root.spriteCell[2] = float(column) / float(gc);
    root.spriteCell[3] = float(row) / float(gr);
}

namespace {

// A stripe's share of the tree's particles: its root and its points.
std::size_t StripeParticles(const CurveStripe& stripe) {
    return 1 + (stripe.points ? stripe.points->particles.size() : 0);
}

}  // namespace

void KVI_PSTree_Curve::SpawnFor(const ParticleList& parents) {
    if (!physics) return;
    KVI_PtclSysPhys_Curves* curves = Curves();
    TreeParticleBudget* budget = curves ? Budget() : nullptr;
    if (budget) {
        // A stripe asks for its root and points before it is made, and is made only whole:
        // parents past the tree's bound or the show's allowance get none.
        const std::size_t cost = 1 + curves->StripePoints();
        std::size_t held = CurveParticles();
        for (const ParticleHolder& parent : parents) {
            // Stops rather than skips, since the cost is the same for the parents that follow.
            if (!budget->Fits(held, cost)) break;
            const std::size_t before = curves->stripes.size();
            // One parent per call lets the budget be asked between stripes. What is charged
            // afterwards is what was really made, counted over the stripes appended since the
            // call, not the estimate.
            for (const ParticleHolder& root : physics->SpawnFor(ParticleList{parent})) Colour(root);
            std::size_t made = 0;
            for (std::size_t i = before; i < curves->stripes.size(); ++i)
                made += StripeParticles(curves->stripes[i]);
            held += made;
            budget->Add(made);
        }
        return;
    }
    for (const ParticleHolder& root : physics->SpawnFor(parents)) Colour(root);
}

void KVI_PSTree_Curve::Colour(const ParticleHolder& root) const {
    if (!root) return;
    root->transforms.push_back(TransformHolder(new PtclTr_Color(&colour, Uniform())));
    GiveCell(*root);
}

std::size_t KVI_PSTree_Curve::CurveParticles() const {
    std::size_t n = 0;
    if (const KVI_PtclSysPhys_Curves* curves = Curves())
        for (const CurveStripe& stripe : curves->stripes) n += StripeParticles(stripe);
    return n;
}

void KVI_PSTree_Curve::CountParticles(std::size_t& particles, std::size_t& nodes) const {
    KVI_PSTree_Node::CountParticles(particles, nodes);
    particles += CurveParticles();
}

int KVI_PSTree_Curve::Advance(float step, const ParticleList&) {
    if (physics) physics->Advance(0.0f, step);
    return 1;
}

void KVI_PSTree_Curve::PrepareResources() {
    KVI_PSTree_Leaf::PrepareResources();
    // The inner glow's mask and blur pair are made only for a curve that draws it (quality
    // above 0); the render makes them when the quality comes on later.
    innerGlow.wanted = innerGlow.quality.value != 0;
    if (innerGlow.wanted) {
        innerGlow.ResizeToView();
    } else {
        innerGlow.OnLostDevice();
    }
    ComHolder<ID3DXEffect> glow;
    if (VX_DocResManager* document = GetCurrentResManager())
        document->GetEffect(glow, innerGlowEffectFile);
    innerGlow.SetEffect(glow.Get());
}

void KVI_PSTree_Curve::ClearParticles() {
    if (physics) physics->Clear();
    for (const auto& child : children.value)
        if (child) child->ClearParticles();
}

void KVI_PSTree_Curve::ApplyTexture() {
    KVI_PSTree_Leaf::ApplyTexture();
    if (KVI_PtclSysPhys_Curves* curves = Curves())
        for (CurveStripe& stripe : curves->stripes)
            if (stripe.root) GiveCell(*stripe.root);
}

// Turns a stripe's points into samples for a band: u is the length run so far, the normals belong
// to the segments before and after, and inner is the corner on the inside of the bend. A right
// angle (0,0), (1,0), (1,1) gives its middle sample normalIn (0,-1), normalOut (1,0) and inner
// (-1,1). Fewer than two points give no samples.
std::vector<KVI_PSTree_Curve::Sample> KVI_PSTree_Curve::BuildSamples(const ParticleList& points,
                                                                     bool normalise) {
    const std::size_t n = points.size();
    std::vector<Sample> s(n);
    if (n < 2) return {};
    for (std::size_t i = 0; i < n; ++i) {
        s[i].position = points[i] ? points[i]->WorldPosition() : D3DXVECTOR3(0, 0, 0);
        s[i].normalIn = s[i].normalOut = s[i].inner = D3DXVECTOR3(0, 0, 0);
        s[i].u = 0.0f;
        s[i].flip = true;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const D3DXVECTOR3 d = s[i].position - s[i + 1].position;
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Two points in one place keep the normal of the segment before them.
        D3DXVECTOR3 normal = i > 0 ? s[i].normalIn : D3DXVECTOR3(0, 0, 0);
        // The segment's direction after a quarter turn in the x-y plane: a step of (3, 4) gives
        // (0.8, -0.6).
        if (len > 0.0f) normal = D3DXVECTOR3(-d.y / len, d.x / len, 0.0f);
        s[i].normalOut = normal;
        s[i + 1].normalIn = normal;
        s[i + 1].u = s[i].u + len;
    }
    const float total = s[n - 1].u;
    // Brings u to 0..1; the test of the total keeps a stripe whose points share one place from
    // dividing by 0.
    if (normalise && total > 0.0f)
        for (Sample& x : s) x.u /= total;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        Sample& x = s[i];
        // Equal normals mean a straight run, whose offset edges are the same line and have no
        // single crossing point.
        if (x.normalIn == x.normalOut) {
            x.inner = -x.normalIn;
            continue;
        }
        // The two edges offset by their normals, intersected.
        const D3DXVECTOR3 a0 = s[i - 1].position + x.normalIn, a1 = x.position + x.normalIn;
        const D3DXVECTOR3 b0 = x.position + x.normalOut, b1 = s[i + 1].position + x.normalOut;
        const float dax = a1.x - a0.x, day = a1.y - a0.y;
        const float dbx = b1.x - b0.x, dby = b1.y - b0.y;
        const float det = dax * dby - day * dbx;
        // Leaves out edges that are almost parallel or fold back, where the crossing would be
        // undefined or lie far away.
        if (std::fabs(det) >= 1e-7f) {
            const float t = ((b0.x - a0.x) * dby - (b0.y - a0.y) * dbx) / det;
            const D3DXVECTOR3 cross(a0.x + t * dax, a0.y + t * day, x.position.z);
            x.inner = x.position - cross;
        } else {
            x.inner = -x.normalIn;
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const D3DXVECTOR3 a = s[i].position - s[i - 1].position;
        const D3DXVECTOR3 b = s[i + 1].position - s[i - 1].position;
        // The normals point to the right of the run, which is the outside of a counter-clockwise
        // bend. In a clockwise one the three vectors are negated together and flip records it:
        // (1,1), (1,0), (0,0) gives -1 and is negated.
        if (a.x * b.y - a.y * b.x < 0.0f) {
            s[i].normalIn = -s[i].normalIn;
            s[i].normalOut = -s[i].normalOut;
            s[i].inner = -s[i].inner;
            s[i].flip = false;
        }
    }
    // The ends have no bend, so they take the normal of their one segment and keep flip true.
    s[0].normalIn = s[0].normalOut;
    s[0].inner = -s[0].normalOut;
    s[n - 1].normalOut = s[n - 1].normalIn;
    s[n - 1].inner = -s[n - 1].normalIn;
    return s;
}

// Start and end keep their set lengths and the middle takes up the stretch of shapeValues[1]. With
// start 10, middle 80, end 10 and a factor of 1.5, D is 150 and the middle 130: u = 0.04 reads the
// start graph at 0.6, and u = 0.5 the middle graph at 65/130 = 0.5.
float KVI_PSTree_Curve::Profile(const KVI_CustomGraph (&graphs)[3], const TransformParticle& R,
                                float u) const {
    const float b = float(startLength.value);
    const float t = float(endLength.value);
    const float D =
        (float(startLength.value) + float(endLength.value) + float(middleLength.value)) *
        R.shapeValues[1];
    const float e = D - (b + t);
    const float d = D * u;
    const KVI_CustomGraph& mid = graphs[0];
    const KVI_CustomGraph& end = graphs[1];
    const KVI_CustomGraph& start = graphs[2];
    // When the curve is too short for both ends they overlap and their values multiply: with the
    // lengths above and a factor of 0.1, D is 10 and e is -10, so u = 0.5 reads both graphs at
    // 0.5.
    if (e <= 0.0f) return Evaluate(start, PartRatio(d, b)) * Evaluate(end, PartRatio(d - b - e, t));
    if (d < b) return Evaluate(start, PartRatio(d, b));
    if (d - b <= e) return Evaluate(mid, (d - b) / e);
    return Evaluate(end, PartRatio(d - b - e, t));
}

// Works in three passes: chooses the stripes and bounds the sizes, writes into the locked buffers,
// then reports the real counts, which the trims can make smaller.
void KVI_PSTree_Curve::WriteBands(CountedMesh& mesh) const {
    const KVI_PtclSysPhys_Curves* curves = Curves();
    // The stripes that are drawn: two points or more, as many as 16-bit indices address.
    std::vector<const CurveStripe*> drawn;
    UINT vertexEstimate = 0, primitiveEstimate = 0;
    if (curves) {
        for (const CurveStripe& stripe : curves->stripes) {
            if (!stripe.root || !stripe.points) continue;
            const std::size_t n = stripe.points->particles.size();
            if (n < 2) continue;
            if (vertexEstimate + 4 * n > CountedMesh::MaxVertices) break;
            // Four vertices per sample and five triangles per segment: 30 points need 120 vertices
            // and 145 triangles.
            vertexEstimate += UINT(4 * n);
            primitiveEstimate += UINT(5 * n - 5);
            drawn.push_back(&stripe);
        }
    }
    mesh.ReserveBuffers(vertexEstimate, primitiveEstimate);
    // Zeroed before the early returns, so a failed lock leaves nothing to draw.
    mesh.primitives = 0;
    if (drawn.empty() || !mesh.vertices.buffer || !mesh.indexBuffer) return;
    void* vdata = nullptr;
    void* idata = nullptr;
    if (FAILED(mesh.vertices.buffer->Lock(0, 0, &vdata, 0)) || !vdata) return;
    if (FAILED(mesh.indexBuffer->Lock(0, 0, &idata, 0)) || !idata) {
        mesh.vertices.buffer->Unlock();
        return;
    }
    auto* v = static_cast<DX_V::PCT*>(vdata);
    auto* indices = static_cast<std::uint16_t*>(idata);

    const KVI_TextureSRC* source = texture.value.Get();
    const float gc = source ? float(std::max<std::uint32_t>(source->columns, 1)) : 1.0f;
    const float gr = source ? float(std::max<std::uint32_t>(source->rows, 1)) : 1.0f;
    float U = 1.0f, aspect = 1.0f;
    if (!texture.frameSets.empty()) {
        U = texture.frameSets.front().uExtent;
        aspect = texture.frameSets.front().aspect;
    }
    const float alphaByte = colour.transparency.Derived();
    // With pivotX at 0, the point at x = 0.5 lands on the root.
    const float pivot = pivotX.Derived() + 0.5f;
    const float lengths =
        float(startLength.value) + float(endLength.value) + float(middleLength.value);

    UINT vertexCount = 0, primitiveCount = 0;
    for (const CurveStripe* stripe : drawn) {
        const TransformParticle& R = *stripe->root;
        const D3DXMATRIX pointMatrix = R.pointTransform.Matrix();
        std::vector<Sample> s = BuildSamples(stripe->points->particles, normalise.value != 0);
        const std::size_t n = s.size();
        const float startTrim = R.shapeValues[2];
        const float endTrim = R.shapeValues[3];
        std::size_t first = 0;
        while (first < n && s[first].u < startTrim) ++first;
        if (first == n) continue;
        if (first > 0) MoveTo(s[first], s[first - 1], startTrim);

        const float D = lengths * R.shapeValues[1];
        const float W = float(width.value) * R.shapeValues[0];
        // The length of band that one repeat of the texture covers: 4 columns, 2 rows, aspect 0.5
        // and W 10 give 10, so with D = 100 the sample at u = 0.5 gets a tv of 5.
        const float Lt = gc * aspect / gr * W;
        const D3DXVECTOR3 at = R.WorldPosition();
        float opacity = R.opacity;
        if (R.parent) opacity *= R.parent->EffectiveOpacity();
        const std::uint32_t rgb =
            (Channel(R.color.x) << 16) | (Channel(R.color.y) << 8) | Channel(R.color.z);
        float left = R.spriteCell[2] * U;  // the cell within the part the picture covers
        const float cellWidth = R.spriteCell[0] * U;

        UINT written = 0;
        for (std::size_t i = first; i < n; ++i) {
            Sample x = s[i];
            bool last = false;
            if (x.u > endTrim) {
                // Pulls the last sample back onto the trim, on a copy. The first sample written is
                // moved against itself, a span of 0, which changes its u and not its place.
                if (i > 0) MoveTo(x, i == first ? s[i] : s[i - 1], endTrim);
                last = true;
            }
            const D3DXVECTOR3 q((x.position.x - pivot) * D, x.position.y * D, x.position.z * D);
            const float h = Profile(widthGraphs, R, x.u) * W * 0.5f;
            // Inner corner, centre, then the outer corner as seen from the segment before and from
            // the one after; on a straight run the last two coincide.
            const D3DXVECTOR3 corners[4] = {q + x.inner * h, q, q + x.normalIn * h,
                                            q + x.normalOut * h};
            const float a = std::min(1.0f, Profile(alphaGraphs, R, x.u) * opacity);
            const D3DCOLOR c = (Channel(alphaByte * a) << 24) | rgb;
            float l = left, r = cellWidth + left;
            const float m = cellWidth * 0.5f + left;
            // Where the side was negated the edges swap, so an edge of the picture stays on the
            // same side of the band: a cell from 0.5 to 0.75 gives the inner corner 0.75 there.
            if (!x.flip) std::swap(l, r);
            const float us[4] = {l, m, r, r};
            const float tv = Lt != 0.0f ? x.u * D / Lt : 0.0f;
            DX_V::PCT* out = v + vertexCount + 4 * written;
            for (int k = 0; k < 4; ++k) {
                D3DXVECTOR3 p = Transformed(corners[k], R.orientation) + at;
                p = Transformed(p, pointMatrix);
                out[k] = {p.x, p.y, p.z, c, us[k], tv};
            }
            if (written > 0) {
                // First vertex of the sample before; offsets 0 to 3 are that sample and 4 to 7
                // this one.
                const std::uint16_t B = std::uint16_t(vertexCount + 4 * (written - 1));
                const bool same = s[i - 1].flip == x.flip;
                // The outer corners of the two samples face each other when their sides agree.
                const int near = same ? 4 : 6, far = same ? 6 : 4;
                // Two triangles for each half of the band, then 6, 5, 7 to fill the wedge between
                // the two outer corners at the bend. They do not all wind the same way, so the
                // band needs drawing without culling.
                const int offsets[15] = {0, near, 5, 0, 1, 5, 1, 5, far, 1, 3, far, 6, 5, 7};
                std::uint16_t* tri = indices + 3 * primitiveCount + 15 * (written - 1);
                for (int k = 0; k < 15; ++k) tri[k] = std::uint16_t(B + offsets[k]);
            }
            ++written;
            if (last) break;
        }
        vertexCount += 4 * written;
        if (written > 1) primitiveCount += 5 * written - 5;
    }
    mesh.indexBuffer->Unlock();
    mesh.vertices.buffer->Unlock();
    mesh.ReserveBuffers(vertexCount, primitiveCount);
    mesh.primitives = int(primitiveCount);
}

void KVI_PSTree_Curve::UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) {
    // The slot is used up even when nothing is written, so the trees after this one keep theirs.
    const int at = index++;
    if (!mesh || at < 0 || std::size_t(at) >= mesh->meshes.size()) return;
    WriteBands(mesh->meshes[std::size_t(at)]);
}

void KVI_PSTree_Curve::Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect,
                              VX_ABRender& layer, int& depth) {
    // Noted first, as the base takes index by reference and may move it.
    const int at = index;
    KVI_PSTree_Leaf::Render(mesh, index, effect, layer, depth);
    if (innerGlow.quality.value == 0 || !mesh || !effect || at < 0 ||
        std::size_t(at) >= mesh->meshes.size())
        return;
    CountedMesh& element = mesh->meshes[std::size_t(at)];
    if (element.primitives <= 0) return;
    if (!innerGlow.wanted || !innerGlow.maskTexture) {
        innerGlow.wanted = true;
        innerGlow.ResizeToView();
    }
    if (!innerGlow.BeginMask(layer)) return;
    element.DrawWithEffect(effect, Technique());
    innerGlow.RunGlowPasses(layer);
    innerGlow.DrawMasked(layer);
}

bool KVI_PSTree_Curve::Load(VX_IOF_Archive& archive, int version) {
    if (version >= 2) {
        ReadCustomSelector(archive, selector);
        physics = selector.Selected();
    } else {
        physics = VX_SafePtr<KVI_PtclSys_Physics>(archive.ReadPhysics());
        // Version 1 stored the physics alone, so its number in the selector is worked out from its
        // kind: 1 for the fractal curve, 2 for others.
        selector.Select(dynamic_cast<KVI_PtclSysPhys_FractalCurv*>(physics.Get()) ? 1 : 2, physics);
    }
    middleLength.AssignValue(archive.ReadUInt());
    endLength.AssignValue(archive.ReadUInt());
    startLength.AssignValue(archive.ReadUInt());
    for (KVI_CustomGraph& graph : widthGraphs) ReadGraph(archive, graph);
    for (KVI_CustomGraph& graph : alphaGraphs) ReadGraph(archive, graph);
    if (version >= 2) {
        width.AssignValue(archive.ReadUInt());
    } else if (KVI_PtclSysPhys_Curves* curves = Curves()) {
        // The oldest curves kept their width in the physics' width group.
        const float stored = curves->widthGroup.value.Derived();
        // 4294967040 is the largest float below 2^32, so the conversion cannot overflow; a value
        // not above 0, or not a number, gives 0.
        width.SetValue(stored > 0.0f ? unsigned(std::min(stored, 4294967040.0f)) : 0u);
        curves->widthGroup.value.SetValue(1u);
    }
    // Fields newer than the data are not read and keep the values they had.
    if (version >= 3) normalise.AssignValue(archive.ReadLong());
    if (version >= 4) {
        innerGlow.quality.AssignValue(archive.ReadUInt());
        innerGlow.glowColour.AssignValue(COLORREF(std::uint32_t(archive.ReadInt())));
        innerGlow.glowColour.transparency.SetValue(archive.ReadUInt());
    }
    return KVI_PSTree_Leaf::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSTree_Curve::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Curve", 4);
    VX_IOF_Virtual& out = *archive.Stream();
    WriteCustomSelector(archive, selector);
    out.WriteUInt(&middleLength.value);
    out.WriteUInt(&endLength.value);
    out.WriteUInt(&startLength.value);
    for (const KVI_CustomGraph& graph : widthGraphs) WriteGraph(archive, graph);
    for (const KVI_CustomGraph& graph : alphaGraphs) WriteGraph(archive, graph);
    out.WriteUInt(&width.value);
    out.WriteLong(&normalise.value);
    out.WriteUInt(&innerGlow.quality.value);
    // Goes through an unsigned 32-bit value, as Load does on the way back, so the colour's bits
    // survive the signed field.
    const std::int32_t glow = std::int32_t(std::uint32_t(innerGlow.glowColour.value));
    out.WriteInt(&glow);
    const std::uint32_t transparency = innerGlow.glowColour.transparency.value;
    out.WriteUInt(&transparency);
    StoreLeafSection(archive);
}
