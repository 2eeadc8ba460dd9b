/*
 * Grows a branching bolt as a tree of nodes, prices it against the show's allowance and turns it
 * into quads in three batches: core strips with their caps, glow strips, and end dots.
 * BindRenderObject has to run first, since it sets up those batches. Update then rebuilds the tree
 * when the time line leaves state 1 and calls WriteQuads, which does nothing while bolt and light
 * stay the same. A build bumps `generation`, and that is how WriteQuads learns of a new tree.
 * AddFill, CountQuads and BoltWriter walk the same tree and must agree on the quads a list yields.
 */
#include "sprites/VX_LightningGN.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_Timing.h"
#include "scene/PerlinNoise.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

namespace {

IOF_Virtual_ReaderT<VX_LightningGN> lightningReader(u"VX_LightningGN");

float Uniform() { return float(platform::Rand()) / 32767.0f; }
float Sign() { return platform::Rand() % 2 != 0 ? -1.0f : 1.0f; }
float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Two nodes at one position give a zero vector instead of a division by zero; the caps in
// BoltWriter rely on this.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = Length(v);
    return l > 0.0f ? v / l : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// The recursion goes no deeper than the main stroke and the three branch levels that BuildWithin
// lays out.
std::size_t CountNodes(const std::vector<BoltNode>& list) {
    std::size_t n = list.size();
    for (const BoltNode& node : list) n += CountNodes(node.children);
    return n;
}

// What BoltWriter writes for a list and its branches: per segment a core and a glow quad of
// its length by the widths at its ends, per list two end dots of the glow's width square and
// two core caps; each quad's fill no more than the stage's (0: not known).
void AddFill(const std::vector<BoltNode>& list, double core, double glow, double stage,
             double& pixels, double& quads) {
    if (list.size() < 2) return;
    // The negated test catches NaN as well as negative fill and prices both as infinite, cut to
    // the stage's area where that is known. A NaN would otherwise pass through std::min and spoil
    // the whole sum.
    const auto clip = [stage](double fill) {
        if (!(fill >= 0.0)) fill = std::numeric_limits<double>::infinity();
        return stage > 0.0 ? std::min(fill, stage) : fill;
    };
    for (const BoltNode* end : {&list.front(), &list.back()}) {
        const double side = double(end->width) * glow;
        pixels += clip(side * side) + clip(double(end->width) * core * double(end->width) * core);
    }
    // With two quads per segment added below, a list of 4 nodes comes to 4 + 2 * 3 = 10 quads, the
    // number BoltWriter writes for it.
    quads += 4.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Comes before the break because the last node can carry a branch too.
        AddFill(list[i].children, core, glow, stage, pixels, quads);
        if (i + 1 == list.size()) break;
        const double length = double(Length(list[i + 1].position - list[i].position));
        const double width = (double(list[i].width) + double(list[i + 1].width)) / 2.0;
        pixels += clip(length * width * core) + clip(length * width * glow);
        quads += 2.0;
    }
}

}  // namespace

VX_LightningGN::VX_LightningGN() = default;

std::size_t VX_LightningGN::NodeCount() const { return CountNodes(bolt); }

// The build bumps `generation`, so the key stored for an earlier object no longer matches and the
// next WriteQuads fills this one. Until the batch count is set, WriteQuads returns without
// writing.
void VX_LightningGN::BindRenderObject(VX_ParticlesObj* object) {
    VX_TexParticleGenerator::BindRenderObject(object);
    BuildBolt();
    EnsureMaskTarget();
    if (object) object->SetBatchCount(3);
}

void VX_LightningGN::Update(float t, VX_ParticlesObj* object) {
    lastTime = t;
    KVI_Timing* line = timing.Current();
    // State 1 only re-arms the switch; the first update in another state builds one bolt and keeps
    // it until state 1 is seen again. Without a time line the bolt is built once.
    if (line && line->GetState() == 1) {
        struck = false;
    } else if (!struck) {
        BuildBolt();
        struck = true;
    }
    WriteQuads(object);
}

void VX_LightningGN::Draw(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (bolt.empty()) return;
    DrawGlowing(renderer, object, {{0, 0}}, {{1, 0}});
}

void VX_LightningGN::BuildBolt() {
    // The old bolt's share is given up before Offer is asked, so it does not count against the new
    // one. The generation moves even if the build ends empty, which makes WriteQuads shrink the
    // batches.
    nodeAccount.Hold(0);
    bolt.clear();
    ++generation;
    // No more nodes than the allowance has room for at the least a node costs; then what they
    // cost, and a bolt of fewer passes when the allowance holds back some.
    nodeAccount.SetItemUnits(1.0 / 16.0);
    std::size_t budget = nodeAccount.Offer(MaxNodes);
    const double stage = CurrentStageArea();
    // A build that proves too dear sets a smaller budget for the next. Say 16 unbranched nodes
    // cost 40 units, or 2.5 each, and the offer comes back as 10: the next main stroke stops at 5
    // points, which are 8 nodes, and leaves 2 for a branch.
    for (int attempt = 0; attempt < 3 && budget >= 2; ++attempt) {
        // Of the seed's bolt the smaller one is the same with fewer passes; of a random one
        // another.
        BuildWithin(budget);
        const std::size_t nodes = NodeCount();
        if (nodes < 2) break;
        nodeAccount.SetItemUnits(BoltUnits(stage) / double(nodes));
        budget = nodeAccount.Offer(nodes);
        if (budget >= nodes) {
            nodeAccount.Hold(nodes);
            return;
        }
    }
    // Three tries without a fit, or a budget below the two nodes of one segment, end with no bolt
    // and nothing held.
    nodeAccount.Hold(0);
    bolt.clear();
}

double VX_LightningGN::BoltUnits(double stage) const {
    double pixels = 0.0, quads = 0.0;
    AddFill(bolt, double(coreWidth.value), double(glowWidth.value), stage, pixels, quads);
    return quads + ShowAllowance::ItemUnits(pixels, 0.0);
}

void VX_LightningGN::BuildWithin(std::size_t budget) {
    // Seeding on every call makes each attempt draw the same sequence. The shape depends on the
    // order of all Rand calls from here on, so adding, dropping or moving one changes every seeded
    // bolt.
    if (random.value == 0) platform::SeedRand(seed.value);
    bolt.clear();
    std::vector<BranchRecord> main;
    const unsigned int first = std::min(branches.value, MaxBranches);
    const unsigned int second = std::min(secondBranches.value, MaxBranches);
    const unsigned int third = std::min(thirdBranches.value, MaxBranches);
    if (first != 0) {
        // The second and third counts are totals for the whole bolt, not per parent: with counts
        // 4, 6 and 3, six second-level records are dealt at random over four first-level ones, and
        // some may get none. The third level is dealt first because push_back copies a record
        // together with its children.
        std::vector<BranchRecord> seconds;
        if (second != 0) {
            seconds.resize(second);
            for (unsigned int i = 0; i < third; ++i)
                seconds[std::size_t(platform::Rand()) % second].children.emplace_back();
        }
        main.resize(first);
        for (const BranchRecord& record : seconds)
            main[std::size_t(platform::Rand()) % first].children.push_back(record);
    }
    BuildSegment(bolt, startPoint.value, endPoint.value, int(std::min(detail.value, 30u)), 1.0f, main,
                 1.0f, budget);
}

void VX_LightningGN::BuildSegment(std::vector<BoltNode>& list, const D3DXVECTOR3& a,
                                  const D3DXVECTOR3& b, int passes, float widthFactor,
                                  std::vector<BranchRecord>& records, float phaseValue,
                                  std::size_t& budget) {
    std::vector<D3DXVECTOR3> points{a, b};
    const float jag = jaggedness.Derived();
    // Each pass doubles the segments; passes that would take the bolt past its node budget
    // (counting the corner cut after them) are left out.
    for (int pass = 0; pass < passes; ++pass) {
        // Checks the nodes left after corner cutting, not the points. Three passes give 3, 5, then
        // 9 points and so 16 nodes; a budget of 4096 allows 11 passes, with 2049 points.
        const std::size_t next = 2 * points.size() - 1;
        if (2 * next - 2 > budget) break;
        std::vector<D3DXVECTOR3> refined;
        refined.reserve(next);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const D3DXVECTOR3& p = points[i];
            const D3DXVECTOR3& q = points[i + 1];
            // The midpoint moves at right angles to its segment by a share of that segment's
            // length, so kinks shrink as segments halve. From (0, 0) to (100, 0) with jag 0.2, a
            // draw of 0.5 and sign 1, it lands at (50, -10). Separate statements fix the order of
            // the two draws.
            const float m = Uniform() * jag;
            const float s = Sign();
            refined.push_back(p);
            refined.push_back((p + q) / 2.0f + D3DXVECTOR3(q.y - p.y, -(q.x - p.x), 0.0f) * (m * s));
        }
        refined.push_back(points.back());
        points.swap(refined);
    }
    // Corner cutting: n nodes become 2n - 2.
    std::vector<D3DXVECTOR3> cut{points.front()};
    for (std::size_t j = 1; j < points.size(); ++j) {
        cut.push_back(points[j - 1] + (points[j] - points[j - 1]) * 0.67f);
        if (j + 1 < points.size()) cut.push_back(points[j + 1] + (points[j] - points[j + 1]) * 0.67f);
    }
    const std::size_t n = cut.size();
    // A stroke pays for its own nodes before its branches take theirs from the same counter, so
    // branches met later may find nothing left.
    budget -= std::min(budget, n);
    for (BranchRecord& record : records) record.index = int(std::size_t(platform::Rand()) % n);

    // Sized once up front: `node` stays a valid reference while the recursion fills its children.
    list.resize(n);
    const float start = startWidth.Derived();
    float w = widthFactor * start;
    const D3DXVECTOR3 ab = a - b;
    const float abLength = Length(ab);
    // Across the segment's direction; a segment of no length has no side to branch to.
    const D3DXVECTOR3 across =
        abLength > 0.0f ? D3DXVECTOR3(ab.y, -ab.x, 0.0f) / abLength : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const float angle = branchAngle.Derived();
    for (std::size_t k = 0; k < n; ++k) {
        BoltNode& node = list[k];
        node.position = cut[k];
        node.width = w;
        // Runs from 0 at the stroke's first node to phaseValue at its last; a branch thus ends at
        // the phase of the node it springs from.
        node.phase = n > 1 ? phaseValue * float(k) / float(n - 1) : phaseValue;
        const int fromEnd = int(n - 1 - k);
        // Indices count from the far end. When several records drew the same node, the first one
        // wins and the others are dropped with their children, as a node holds a single child
        // list.
        for (BranchRecord& record : records) {
            if (record.index != fromEnd) continue;
            const D3DXVECTOR3 t = b - node.position;
            const float l = Length(t);
            const float s = Sign();
            // Aims at the stroke's end, turned by the angle to a random side, so branches shorten
            // towards that end. With 100 units left, cosine 0.866, sine 0.5 and branch length 0.5
            // the vector is (43.3, 25) or (43.3, -25) for a stroke along x; `q` then keeps 50 to
            // 100 percent of it.
            const D3DXVECTOR3 vector =
                (t * std::cos(angle) + across * (s * l * std::sin(angle))) * branchLength.Derived();
            const float q = Uniform() * 0.5f + 0.5f;
            // Fewer than two nodes cannot form a segment. Each level makes one pass less than its
            // parent; at zero or below, the branch is a plain two-node stroke.
            if (budget >= 2)
                BuildSegment(node.children, node.position, node.position + vector * q, passes - 1,
                             node.width, record.children, node.phase, budget);
            break;
        }
        // Widens evenly along the stroke: start 0.4, factor 1 and 4 nodes give 0.4, 0.55, 0.7 and
        // 0.85.
        w = std::min(w + (1.0f - start) * widthFactor / float(n), 1.0f);
    }
}

float VX_LightningGN::NodeAlpha(float phase) const {
    KVI_Timing* line = timing.Current();
    const int state = line ? line->GetState() : 0;
    const float fade = line ? line->GetFade() : 1.0f;
    switch (state) {
        case 3:
            return fade * fade;
        case 2:
            // Nodes of high phase light up first, so the light travels from the stroke's end back
            // to its start. At phase 0.4 a fade of 0.5 gives (0.9 - 0.666) * 3 = 0.702, and full
            // alpha comes once fade passes 0.6. Sums under 0.666 go negative.
            return fade > 1.0f - phase ? 1.0f : (fade + phase - 0.666f) * 3.0f;
        case 1:
            return fade;
        default: {
            // The noise follows time alone, not phase, so the whole bolt flickers as one. Noise 0
            // with a derived flicker of 0.5 gives 0.75.
            const float noise = float(PerlinNoise1D(4, double(lastTime) * 1000.0, 75.0, 0.5));
            return 1.0f - (noise + 1.0f) * flicker.Derived() / 2.0f;
        }
    }
}

namespace {

// The running counts of the three batches while a bolt is written.
struct BoltWriter {
    VX_ParticlesObj& object;
    const VX_LightningGN& g;
    float ratio;  // the texture's height to width
    // Shared by the whole recursion, so branches and strokes fill each batch without gaps.
    unsigned int cores = 0, glows = 0, dots = 0;

    D3DCOLOR Colour(const SmartCOLORREF& c, float phase) const {
        return TintColour(c, g.NodeAlpha(phase));
    }

    void Write(const std::vector<BoltNode>& list) {
        if (list.size() < 2) return;
        const float coreWidth = float(g.coreWidth.value);
        const float glowWidth = float(g.glowWidth.value);
        for (const BoltNode* end : {&list.front(), &list.back()}) {
            QuadVertices dot = BuildCenteredQuad(end->position, end->width * glowWidth,
                                                 end->width * glowWidth);
            for (DX_V::PCT& v : dot) v.color = Colour(g.secondColour, end->phase);
            object.SetQuad(2, dots++, dot);
        }
        // Carries the texture coordinate from segment to segment, so the pattern does not restart
        // at each node. A core width of 0 leaves it standing and avoids a division by zero.
        float u = 0.0f;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const BoltNode& p = list[i];
            if (!p.children.empty()) Write(p.children);
            if (i + 1 == list.size()) break;
            const BoltNode& q = list[i + 1];
            const D3DXVECTOR3 d = q.position - p.position;
            const float length = Length(d);
            const float advance = coreWidth > 0.0f ? length * q.width / coreWidth * ratio : 0.0f;
            QuadVertices core = BuildSegmentQuad(p.position, d, length, p.width * coreWidth,
                                                 q.width * coreWidth);
            QuadVertices glow = BuildSegmentQuad(p.position, d, length, p.width * glowWidth,
                                                 q.width * glowWidth);
            for (QuadVertices* quad : {&core, &glow}) {
                const bool isCore = quad == &core;
                const SmartCOLORREF& c = isCore ? g.firstColour : g.secondColour;
                // Corners 0 and 1 belong to p, 2 and 3 to q; the colour blends between the phases
                // of both nodes.
                for (std::size_t k = 0; k < 4; ++k) {
                    const bool atQ = k >= 2;
                    (*quad)[k].u = atQ ? u + advance : u;
                    (*quad)[k].v = (k == 0 || k == 2) ? 1.0f : 0.0f;
                    (*quad)[k].color = Colour(c, atQ ? q.phase : p.phase);
                }
            }
            object.SetQuad(0, cores++, core);
            object.SetQuad(1, glows++, glow);
            u += advance;
        }
        // Caps that continue the core's texture across both ends.
        const BoltNode& first = list.front();
        const BoltNode& second = list[1];
        // The start cap reaches half a core width outwards: core width 10 and node width 0.4 give
        // a cap 4 wide and 2 long. The end cap is 0.7 widths long and tapers to 0.7.
        const float k0 = coreWidth * first.width;
        QuadVertices startCap = BuildSegmentQuad(first.position, Unit(first.position - second.position) * (0.5f * k0),
                                                 0.5f * k0, k0, k0);
        const BoltNode& last = list.back();
        const BoltNode& before = list[list.size() - 2];
        const float k1 = coreWidth * last.width;
        QuadVertices endCap = BuildSegmentQuad(last.position, Unit(last.position - before.position) * (0.7f * k1),
                                               0.7f * k1, k1, 0.7f * k1);
        for (std::size_t k = 0; k < 4; ++k) {
            const bool far = k >= 2;
            startCap[k].u = far ? 0.5f * ratio : 0.0f;
            startCap[k].v = (k == 0 || k == 2) ? 0.0f : 1.0f;
            startCap[k].color = Colour(g.firstColour, first.phase);
            endCap[k].u = far ? u + 0.7f * ratio : u;
            endCap[k].v = (k == 0 || k == 2) ? 1.0f : 0.0f;
            endCap[k].color = Colour(g.firstColour, before.phase);
        }
        object.SetQuad(0, cores++, startCap);
        object.SetQuad(0, cores++, endCap);
    }
};

// Must skip the same short lists as BoltWriter::Write, because the batches are sized from these
// counts before SetQuad fills them.
void CountQuads(const std::vector<BoltNode>& list, unsigned int& segments, unsigned int& lists) {
    if (list.size() < 2) return;
    segments += unsigned(list.size() - 1);
    ++lists;
    for (const BoltNode& node : list) CountQuads(node.children, segments, lists);
}

}  // namespace

void VX_LightningGN::WriteQuads(VX_ParticlesObj* object) {
    if (!object || object->BatchCount() < 3) return;
    KVI_Timing* line = timing.Current();
    LightKey key;
    key.generation = generation;
    key.state = line ? line->GetState() : 0;
    key.fade = line ? line->GetFade() : 1.0f;
    // Only state 0 changes its light without the fade changing; since that alpha ignores phase,
    // one sample stands for every node.
    key.flickerAlpha = key.state == 0 ? NodeAlpha(0.0f) : 0.0f;
    // A bolt whose light did not change keeps the quads it has.
    if (key == written) return;
    unsigned int segments = 0, lists = 0;
    CountQuads(bolt, segments, lists);
    object->ResizeBatch(0, segments + 2 * lists);
    object->ResizeBatch(1, segments);
    object->ResizeBatch(2, 2 * lists);
    // Each result is kept so that a batch that did lock is unlocked even when another failed. The
    // key is stored only after a full write, so a failed lock is tried again on the next update.
    const bool locked[3] = {object->LockBatch(0), object->LockBatch(1), object->LockBatch(2)};
    if (locked[0] && locked[1] && locked[2]) {
        const float ratio = !frames.empty() && frames[0].width ? float(frames[0].height) / float(frames[0].width)
                                                               : 1.0f;
        BoltWriter writer{*object, *this, ratio};
        writer.Write(bolt);
        written = key;
    }
    for (std::size_t b = 0; b < 3; ++b)
        if (locked[b]) object->UnlockBatch(b);
}

bool VX_LightningGN::Load(VX_IOF_Archive& archive, int version) {
    coreWidth.value = archive.ReadUInt();
    detail.value = archive.ReadUInt();
    ReadNotified(archive, jaggedness);
    seed.value = archive.ReadUInt();
    ReadNotified(archive, branchLength);
    ReadNotified(archive, branchAngle);
    ReadNotified(archive, startWidth);
    branches.value = archive.ReadUInt();
    secondBranches.value = archive.ReadUInt();
    thirdBranches.value = archive.ReadUInt();
    // All seven have to be read in version 1 to bring the archive to the flicker value, though
    // only five are used below.
    std::uint32_t legacy[7] = {};
    if (version == 1)
        for (std::uint32_t& v : legacy) v = archive.ReadUInt();
    ReadNotified(archive, flicker);
    glowWidth.value = archive.ReadUInt();
    random.value = archive.ReadLong();
    if (archive.Failed()) return false;
    if (!VX_StringGenerator::Load(archive, archive.ReadSectionHeader())) return false;
    if (version == 1) {
        // The old timing values in milliseconds, as hundredths of a second.
        std::unique_ptr<KVI_Timing> made(CreateTimeLine(u"KVI_RandomTimeLine"));
        // Set after the string generator's section, so this line is the one that stays. Division
        // drops the rest: 255 ms become 25. Equal bounds fix the shown time, while the hidden time
        // keeps a range. If the cast fails, `made` frees the object and the timing stays as
        // loaded.
        if (auto* line = dynamic_cast<KVI_RandomTimeLine*>(made.get())) {
            line->fadeInTime.SetValue(legacy[0] / 10);
            line->fadeOutTime.SetValue(legacy[1] / 10);
            line->shownRange.low.value = legacy[2] / 10;
            line->shownRange.high.value = legacy[2] / 10;
            line->hiddenRange.low.value = legacy[3] / 10;
            line->hiddenRange.high.value = legacy[4] / 10;
            timing.value = 1;
            timing.SetTimeLine(made.release());
        }
    }
    return true;
}
