/*
 * Draws a ribbon behind each parent particle. Advance adds or shifts a trail point for each
 * parent, ages the points and drops those whose life is over; UpdateParticles then joins each
 * trail's points with quads in the node's one mesh element. Trails are keyed by the parent's
 * address, and each entry also holds the parent itself, so a ribbon can live out its points after
 * the parent has died. The points are outside the geometry's list, so they are counted against the
 * tree's budget separately.
 */
#include "particles/engine/KVI_PSTree_Trace.h"

#include <algorithm>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PSTree_Trace, KVI_IOF_Item> traceReader(u"KVI_PSTree_Trace");

// The distance from the point before the last at which a trail drops a new point.
constexpr float PointSpacing = 5.0f;

// Takes the world position, so the point stays where it was dropped. The first sprite cell value
// carries the distance that WriteRibbons turns into texture length.
void PlaceAt(TransformParticle& point, const TransformParticle& parent, float distance) {
    point.position = parent.WorldPosition();
    point.direction = parent.direction;
    point.velocity = parent.velocity;
    point.spriteCell[0] = distance;
}

}  // namespace

KVI_PSTree_Trace::KVI_PSTree_Trace() {
    UseAsEnvelope(sizeEnvelope);
    UseAsEnvelope(opacityEnvelope);
}

void KVI_PSTree_Trace::SpawnForParticle(const ParticleHolder& parent) {
    if (!parent) return;
    auto& entry = trails[parent.Get()];
    entry.first = parent;
    AddTrailPoint(parent, entry.second);
}

// The last point rides with the parent until the parent is PointSpacing away from the point before
// it. With points at x = 0 and 3, a parent at 4 moves the last point to 4; a parent at 6 leaves it
// there and adds a new point at 6. The first two points are added without this test.
void KVI_PSTree_Trace::AddTrailPoint(const ParticleHolder& parent, ParticleList& trail) {
    if (!parent) return;
    float distance = 0.0f;
    if (trail.size() >= 2) {
        const D3DXVECTOR3 d = trail[trail.size() - 2]->position - parent->WorldPosition();
        distance = D3DXVec3Length(&d);
        if (distance < PointSpacing) {
            PlaceAt(*trail.back(), *parent, distance);
            return;
        }
    }
    TreeParticleBudget* budget = Budget();
    if (budget && !budget->Allows(pointCount)) {
        // With no room for another point, the last one is moved along, so the ribbon still reaches
        // the parent.
        if (!trail.empty()) PlaceAt(*trail.back(), *parent, distance);
        return;
    }
    trail.push_back(NewTrailPoint(*parent, distance));
    ++pointCount;
    if (budget) budget->Add(1);
}

void KVI_PSTree_Trace::CountParticles(std::size_t& particles, std::size_t& nodes) const {
    KVI_PSTree_Leaf::CountParticles(particles, nodes);
    particles += pointCount;
}

// The transforms keep the addresses of this node's colour and envelopes, so the node must outlive
// its points.
ParticleHolder KVI_PSTree_Trace::NewTrailPoint(const TransformParticle& parent, float distance) {
    auto* point = new TransformParticle();
    point->flags = 0;
    point->Init();
    const float u = float(platform::Rand()) / 32767.0f;
    point->transforms.push_back(TransformHolder(new PtclTr_MaxAge(pointLife.value)));
    point->transforms.push_back(TransformHolder(new PtclTr_Color(&colour, u)));
    point->transforms.push_back(TransformHolder(new PtclTr_AgeTransform(FloatScale, &sizeEnvelope)));
    point->transforms.push_back(
        TransformHolder(new PtclTr_AgeTransform(FloatOpacity, &opacityEnvelope)));
    // Read once at birth: the point keeps the size and opacity factors the parent had at that
    // moment, while its own envelopes go on working over its own life.
    const float sizeNow = geometry ? EnvelopeAt(geometry->sizeEnvelope, parent.life) : 1.0f;
    const float opacityNow = geometry ? EnvelopeAt(geometry->opacityEnvelope, parent.life) : 1.0f;
    point->transforms.push_back(TransformHolder(new PtclTr_PrmMultiplicator(FloatScale, sizeNow)));
    point->transforms.push_back(
        TransformHolder(new PtclTr_PrmMultiplicator(FloatOpacity, opacityNow)));
    PlaceAt(*point, parent, distance);
    return ParticleHolder(point);
}

int KVI_PSTree_Trace::Advance(float step, const ParticleList& parents) {
    texture.Advance(step);
    for (const ParticleHolder& parent : parents) SpawnForParticle(parent);
    // Counted anew from the points that survive, which also corrects for the births added above.
    pointCount = 0;
    for (auto it = trails.begin(); it != trails.end();) {
        ParticleList& points = it->second.second;
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [step](const ParticleHolder& p) { return !p->Update(step); }),
                     points.end());
        pointCount += points.size();
        // A living parent keeps its entry even when the trail is empty, since it will add points
        // again.
        if (points.empty() && it->second.first->Dead()) {
            it = trails.erase(it);
        } else {
            ++it;
        }
    }
    return 1;
}

void KVI_PSTree_Trace::WriteRibbons(CountedMesh& mesh) const {
    std::size_t q = 0;
    for (const auto& [key, entry] : trails)
        if (entry.second.size() >= 2) q += entry.second.size() - 1;
    DX_V::PCT* out = mesh.LockQuads(q);
    if (!out) return;
    // The mesh may hold fewer quads than asked for; the loops stop at this number so as not to
    // write past the locked range.
    const std::size_t quads = std::size_t(mesh.primitives / 2);
    const float S = float(size.value);
    const float T = colour.transparency.Derived();
    const float A = texture.frameSets.empty() ? 1.0f : texture.frameSets.front().aspect;
    // A size or aspect of 0 has no texture length to divide by: the ribbon keeps v at 0.
    const float divisor = S * S * A;
    std::size_t written = 0;
    for (const auto& [key, entry] : trails) {
        const TransformParticle& K = *entry.first;
        const ParticleList& points = entry.second;
        const float kAlpha = K.opacity * (K.parent ? K.parent->EffectiveOpacity() : 1.0f);
        float v = 0.0f;
        for (std::size_t i = 0; i + 1 < points.size() && written < quads; ++i, ++written) {
            const TransformParticle& a = *points[i];
            const TransformParticle& b = *points[i + 1];
            const float ha = a.scale * S, hb = b.scale * S;
            const float alphaA = T * a.opacity * (a.parent ? a.parent->EffectiveOpacity() : 1.0f) * kAlpha;
            const float alphaB = T * b.opacity * (b.parent ? b.parent->EffectiveOpacity() : 1.0f) * kAlpha;
            const float dv = divisor != 0.0f ? b.spriteCell[0] / divisor : 0.0f;
            // The direction turned by 90 degrees in the xy plane: (1, 0, 0) gives (0, 1, 0). It
            // reaches ha to either side, so scale 0.5 and size 10 make a ribbon 10 wide.
            const D3DXVECTOR3 na = D3DXVECTOR3(-a.direction.y, a.direction.x, 0.0f) * ha;
            const D3DXVECTOR3 nb = D3DXVECTOR3(-b.direction.y, b.direction.x, 0.0f) * hb;
            const D3DXVECTOR3 wa = a.WorldPosition(), wb = b.WorldPosition();
            const D3DXVECTOR3 corners[4] = {wb + nb, wa + na, wb - nb, wa - na};
            // Both ends take the colour of point a, so colour changes from segment to segment
            // while alpha blends along it.
            const std::uint32_t rgb = (Channel(a.color.x) << 16) | (Channel(a.color.y) << 8) |
                                      Channel(a.color.z);
            const D3DCOLOR cb = (Channel(alphaB) << 24) | rgb, ca = (Channel(alphaA) << 24) | rgb;
            const D3DCOLOR colours[4] = {cb, ca, cb, ca};
            const float us[4] = {1.0f, 1.0f, 0.0f, 0.0f};
            const float vs[4] = {v + dv, v, v + dv, v};
            const D3DXMATRIX pointMatrix = K.pointTransform.Matrix();
            for (int k = 0; k < 4; ++k) {
                D3DXVECTOR3 p;
                D3DXVec3TransformCoord(&p, &corners[k], &pointMatrix);
                out[4 * written + std::size_t(k)] = {p.x, p.y, p.z, colours[k], us[k], vs[k]};
            }
            // The next quad starts at the v where this one ended, so the picture runs on along the
            // ribbon.
            v += dv;
        }
    }
    mesh.vertices.buffer->Unlock();
}

void KVI_PSTree_Trace::UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) {
    // The index is taken even when nothing can be written, so that the leaves after this one keep
    // their own elements.
    const int at = index++;
    if (!mesh || at < 0 || std::size_t(at) >= mesh->meshes.size()) return;
    WriteRibbons(mesh->meshes[std::size_t(at)]);
}

bool KVI_PSTree_Trace::Load(VX_IOF_Archive& archive, int) {
    pointLife.value = archive.ReadFloat();
    ReadPercentParams7(archive, sizeEnvelope);
    ReadPercentParams7(archive, opacityEnvelope);
    return KVI_PSTree_Leaf::Load(archive, archive.ReadSectionHeader());
}

// Must write in the order Load reads: point life, the size and opacity envelopes, then the leaf
// section under its own header.
void KVI_PSTree_Trace::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Trace", 1);
    VX_IOF_Virtual& out = *archive.Stream();
    out.WriteFloat(&pointLife.value);
    for (const PercentParams7* envelope : {&sizeEnvelope, &opacityEnvelope}) {
        const std::int32_t version = envelope->version;
        out.WriteInt(&version);
        for (const UINTSclaleTo<float>& part : envelope->parts) out.WriteUInt(&part.value);
    }
    StoreLeafSection(archive);
}
