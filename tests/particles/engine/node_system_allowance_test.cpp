// The node systems' births from the show's allowance, without a device: groups nested at their
// highest counts and sources at the highest rate are held to what the allowance gives, alone
// and once the rest of the show has spent it, and their set-up makes no more births than that.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "particles/engine/KVI_PtclSysEffects.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/KVI_PtclSysPhys_Source.h"
#include "particles/engine/KVI_PtclSys_Node.h"
#include "platform/win32/crt_random.h"
#include "tests/support/spent_allowance.h"

namespace {

using allowance_test::HalfShare;
using allowance_test::SpentAllowance;

constexpr unsigned MaxCount = KVI_PtclSysPhys_ConstPntGroup::MaxCount;

// Every particle a physics makes passes through its Generate: the births counted there include
// any made and dropped.
std::size_t births = 0;

class CountingGroup final : public KVI_PtclSysPhys_ConstPntGroup {
public:
    void Generate(TransformParticle& particle) override {
        ++births;
        KVI_PtclSysPhys_ConstPntGroup::Generate(particle);
    }
};

class CountingSource final : public KVI_PtclSysPhys_SourceFig {
public:
    void Generate(TransformParticle& particle) override {
        ++births;
        KVI_PtclSysPhys_SourceFig::Generate(particle);
    }
};

KVI_PtclSysNode_Emitter* Node(KVI_PtclSysPhys_Points* physics, int effects = 0) {
    auto* node = new KVI_PtclSysNode_Emitter();
    node->physics = VX_SafePtr<KVI_PtclSysPhys_Points>(physics);
    for (int i = 0; i < effects; ++i)
        node->effects.value.push_back(
            EffectHolder(new KVI_PtclSysEffect<KVI_PtclSysEffect_Pulsation>()));
    return node;
}

KVI_PtclSysNode_Emitter* Group(unsigned count, int effects = 0) {
    auto* group = new CountingGroup();
    group->count.AssignValue(count);
    return Node(group, effects);
}

// A source at the highest stored rate, its particles living for long.
KVI_PtclSysNode_Emitter* Source() {
    auto* source = new CountingSource();
    source->rate.value.SetValue(0xFFFFFFFFu);
    source->life.value.SetValue(10000u);
    return Node(source);
}

KVI_PtclSys_Node* Adopt(KVI_PtclSys_Node& parent, KVI_PtclSys_Node* child) {
    child->parentNode = &parent;
    parent.children.value.push_back(NodeHolder(child));
    return child;
}

struct Case {
    const char* name;
    // Builds the tree under the root.
    std::function<void(KVI_PtclSysNode_Root&)> build;
    // Whether the system grows as time passes (a source), or only at its spawn.
    bool grows;
};

const Case cases[] = {
    {"three groups of the highest count nested",
     [](KVI_PtclSysNode_Root& root) {
         Adopt(*Adopt(*Adopt(root, Group(MaxCount)), Group(MaxCount)), Group(MaxCount));
     },
     false},
    {"nested groups whose particles carry twenty effects each",
     [](KVI_PtclSysNode_Root& root) {
         Adopt(*Adopt(root, Group(MaxCount, 20)), Group(MaxCount, 20));
     },
     false},
    {"a source at the highest rate under nested groups",
     [](KVI_PtclSysNode_Root& root) {
         Adopt(*Adopt(*Adopt(root, Group(100)), Group(100)), Source());
     },
     true},
};

// Set-up, then a second of steps.
void Play(KVI_PtclSysNode_Root& root) {
    root.SpawnFor(nullptr);
    for (int i = 0; i < 10; ++i) root.Emit(0.1f);
}

TEST(NodeSystemAllowance, HighestCountsAreHeldToTheAllowanceAloneAndToHalfAShareInAFullShow) {
    ShowAllowance& shared = ShowAllowance::Shared();
    const std::size_t before = shared.Live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SeedRand(3);
        {
            // Alone in the show: the system takes the allowance and no more, and makes no more
            // births than it holds, so its set-up takes no time to speak of.
            KVI_PtclSysNode_Root root;
            c.build(root);
            births = 0;
            Play(root);
            const std::size_t held = root.HeldUnits();
            EXPECT_EQ(root.budget.account.Held(), held);
            EXPECT_GT(held, ShowAllowance::ShowUnits * 9 / 10);
            EXPECT_LE(held, ShowAllowance::ShowUnits);
            EXPECT_LE(births, ShowAllowance::ShowUnits);
            EXPECT_EQ(shared.Live(), before + held);
        }
        EXPECT_EQ(shared.Live(), before) << "an ended system gives its units back";

        KVI_PtclSysNode_Root root;
        c.build(root);
        {
            // Fifteen other objects hold the whole allowance: the system, the sixteenth, grows
            // to half its share and no further, however long it runs.
            SpentAllowance others(15);
            births = 0;
            Play(root);
            const std::size_t share = HalfShare();
            EXPECT_LE(root.HeldUnits(), share);
            EXPECT_GT(root.HeldUnits(), share * 9 / 10);
            EXPECT_EQ(root.budget.account.Held(), root.HeldUnits());
            EXPECT_LE(births, share);
            EXPECT_LE(shared.Live(), ShowAllowance::ShowUnits * 3 / 2);
        }
        // The others end: a source makes what the allowance held back as it runs on, the groups
        // at their next spawn.
        if (c.grows) {
            for (int i = 0; i < 10; ++i) root.Emit(0.1f);
        } else {
            root.Reset();
            Play(root);
        }
        EXPECT_GT(root.HeldUnits(), ShowAllowance::ShowUnits * 9 / 10);
        EXPECT_LE(root.HeldUnits(), ShowAllowance::ShowUnits);
    }
    EXPECT_EQ(shared.Live(), before);
}

TEST(NodeSystemAllowance, HeldBackGroupsSpreadTheirParticlesOverTheParentsInOrder) {
    // Ten parents of a group of 1,000 each, with room left for 4,995 of them (more than the
    // half share the reserve would give).
    ShowAllowance& shared = ShowAllowance::Shared();
    KVI_PtclSysNode_Root root;
    KVI_PtclSysNode_Emitter* outer = Group(10);
    KVI_PtclSysNode_Emitter* inner = Group(1000);
    Adopt(*Adopt(root, outer), inner);
    ShowAllowance::Account other(shared);
    other.Hold(shared.Total() - shared.Live() - 10 - 4995);
    root.SpawnFor(nullptr);
    ASSERT_EQ(outer->physics->particles.size(), 10u);
    const ParticleList& made = inner->physics->particles;
    ASSERT_EQ(made.size(), 4995u);
    // 500 for each of the first five parents, 499 for the others, in parent order.
    std::size_t at = 0;
    for (std::size_t parent = 0; parent < 10; ++parent) {
        const std::size_t mine = parent < 5 ? 500 : 499;
        for (std::size_t i = 0; i < mine; ++i, ++at)
            ASSERT_EQ(made[at]->Parent(), outer->physics->particles[parent].Get()) << at;
    }
}

}  // namespace
