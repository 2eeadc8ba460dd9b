#include "scene/MediaParam.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/FontData.h"
#include "scene/KVI_MediaFloat.h"
#include "scene/MediaControlSet.h"
#include "scene/MediaFloat.h"

namespace {

using Log = std::vector<std::string>;

// Records every change it is told about; an optional reaction runs afterwards.
class Recorder : public MediaControlLink {
public:
    Recorder(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void AttachTo(MediaParam& p) { Link(&p); }
    void OnChange(MediaControl* source) override {
        log.push_back(name);
        lastSource = source;
        if (reaction) reaction();
    }
    MediaParam* Parameter() const { return linked; }
    void Leave() { Unlink(); }

    Log& log;
    std::string name;
    MediaControl* lastSource = nullptr;
    std::function<void()> reaction;
};

struct Owner {
    void Changed() { ++calls; }
    void Value(int v) { values.push_back(v); }
    int calls = 0;
    std::vector<int> values;
};

}  // namespace

TEST(MediaParam, AnnouncesInAttachmentOrderAndSkipsTheSource) {
    Log log;
    MediaParamT<int> p(1);
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    a.AttachTo(p);
    b.AttachTo(p);
    c.AttachTo(p);

    p.SetValue(2);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(a.lastSource, nullptr);
    // The undo control is first and has seen the value before any other control.
    EXPECT_EQ(p.UndoControl().Current(), 2);

    log.clear();
    p.SetValue(3, &b);
    EXPECT_EQ(log, (Log{"a", "c"}));
    EXPECT_EQ(c.lastSource, &b);

    log.clear();
    p.SetValue(3);
    EXPECT_TRUE(log.empty()) << "an equal value announces nothing";
    EXPECT_EQ(p.value, 3);
}

TEST(MediaParam, EqualityOfEachValueKind) {
    Log log;
    MediaParamT<float> f(0.0f);
    MediaParamT<kvi_string> s(u"abc");
    MediaParamT<FontData> font;
    Recorder rf(log, "f"), rs(log, "s"), rfont(log, "font");
    rf.AttachTo(f);
    rs.AttachTo(s);
    rfont.AttachTo(font);

    f.SetValue(-0.0f);  // equal as floats
    s.SetValue(kvi_string(u"abc"));
    font.SetValue(FontData{});  // 32, 700, 0, "Arial"
    EXPECT_TRUE(log.empty());

    FontData other;
    other.faceName = u"Arial Black";
    font.SetValue(other);
    FontData heavier;
    heavier.weight = 400;
    font.SetValue(heavier);
    FontData third;
    third.third = 1;
    font.SetValue(third);
    s.SetValue(kvi_string(u"abd"));
    EXPECT_EQ(log, (Log{"font", "font", "font", "s"}));
}

TEST(MediaParam, AControlAppendedDuringTheWalkIsReached) {
    Log log;
    MediaParamT<int> p(0);
    Recorder first(log, "first"), late(log, "late");
    first.AttachTo(p);
    first.reaction = [&] {
        if (!late.Parameter()) late.AttachTo(p);
    };
    p.SetValue(1);
    EXPECT_EQ(log, (Log{"first", "late"}));
}

TEST(MediaParam, ControlsMayLeaveOrBeDeletedDuringTheWalk) {
    Log log;
    MediaParamT<int> p(0);
    auto a = std::make_unique<Recorder>(log, "a");
    auto b = std::make_unique<Recorder>(log, "b");
    auto c = std::make_unique<Recorder>(log, "c");
    a->AttachTo(p);
    b->AttachTo(p);
    c->AttachTo(p);
    // a leaves and deletes b, which has not been called yet, as a reaction that empties a
    // control set would.
    a->reaction = [&] {
        a->Leave();
        b.reset();
    };
    p.SetValue(1);
    EXPECT_EQ(log, (Log{"a", "c"}));
    EXPECT_EQ(p.ControlCount(), 1u) << "c (the undo control is made on first use)";

    log.clear();
    p.SetValue(2);
    EXPECT_EQ(log, (Log{"c"}));
}

TEST(MediaParam, AParameterDestroyedByAReactionEndsItsAnnouncement) {
    Log log;
    auto p = std::make_unique<MediaParamT<int>>(0);
    Recorder a(log, "a"), b(log, "b");
    a.AttachTo(*p);
    b.AttachTo(*p);
    a.reaction = [&] { p.reset(); };
    p->SetValue(5);
    EXPECT_EQ(log, (Log{"a"}));
    EXPECT_EQ(a.Parameter(), nullptr);
    EXPECT_EQ(b.Parameter(), nullptr);
}

TEST(MediaParam, NestedAnnouncementsOfOtherParameters) {
    Log log;
    MediaParamT<int> outer(0), inner(0);
    Recorder onOuter(log, "outer"), onInner(log, "inner"), afterOuter(log, "outer2");
    onOuter.AttachTo(outer);
    afterOuter.AttachTo(outer);
    onInner.AttachTo(inner);
    onOuter.reaction = [&] { inner.SetValue(outer.value * 10); };
    outer.SetValue(4);
    EXPECT_EQ(log, (Log{"outer", "inner", "outer2"}));
    EXPECT_EQ(inner.value, 40);
}

TEST(MediaParam, CopiesTakeTheValueOnly) {
    Log log;
    MediaParamT<int> original(7);
    Recorder r(log, "r");
    r.AttachTo(original);

    MediaParamT<int> copy(original);
    EXPECT_EQ(copy.value, 7);
    EXPECT_EQ(copy.ControlCount(), 0u) << "none: its undo control is made on first use";
    EXPECT_EQ(copy.UndoControl().Current(), 7);
    EXPECT_EQ(copy.ControlCount(), 1u) << "its own undo control only";
    copy.SetValue(8);
    EXPECT_TRUE(log.empty());

    // Assignment copies the value and refreshes the undo copy, announcing nothing.
    original = copy;
    EXPECT_EQ(original.value, 8);
    EXPECT_EQ(original.UndoControl().Current(), 8);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(original.ControlCount(), 2u);
}

TEST(MediaParam, ParametersAndControlsDieInEitherOrder) {
    Log log;
    {
        auto control = std::make_unique<Recorder>(log, "c");
        auto p = std::make_unique<MediaParamT<int>>(0);
        control->AttachTo(*p);
        p.reset();
        EXPECT_EQ(control->Parameter(), nullptr);
    }  // the detached control does not touch the dead parameter
    MediaParamT<int> p(0);
    {
        Recorder control(log, "c");
        control.AttachTo(p);
        EXPECT_EQ(p.ControlCount(), 1u);
    }
    EXPECT_EQ(p.ControlCount(), 0u);
    p.SetValue(1);
    EXPECT_TRUE(log.empty());
}

TEST(MediaParam, ValueControlCallsAtAttachmentCallbackControlDoesNot) {
    Owner owner;
    MediaParamT<int> p(5);
    VX_FunLightCtrl<int, Owner> valueControl(&owner, &Owner::Value);
    valueControl.Attach(&p);
    EXPECT_EQ(owner.values, (std::vector<int>{5}));

    SmartCalbackCtrl<Owner> callback(&Owner::Changed);
    callback.Attach(p, &owner);
    EXPECT_EQ(owner.calls, 0);

    p.SetValue(6);
    EXPECT_EQ(owner.values, (std::vector<int>{5, 6}));
    EXPECT_EQ(owner.calls, 1);

    // Attaching elsewhere leaves the first parameter.
    MediaParamT<int> q(9);
    valueControl.Attach(&q);
    callback.Attach(q, &owner);
    p.SetValue(7);
    EXPECT_EQ(owner.values, (std::vector<int>{5, 6, 9}));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(p.ControlCount(), 0u);
}

TEST(MediaParam, SourceForwardingCallback) {
    struct Forwarder {
        void Changed(MediaControl* source) { seen.push_back(source); }
        std::vector<MediaControl*> seen;
    } forwarder;
    Log log;
    Recorder someone(log, "x");
    MediaParamT<int> p(0);
    KVI_SmartCalbackCtrl<Forwarder> control(&Forwarder::Changed, &forwarder, p);
    p.SetValue(1, &someone);
    p.SetValue(2);
    EXPECT_EQ(forwarder.seen, (std::vector<MediaControl*>{&someone, nullptr}));
}

// The undo control is made on first use; its copy is the value as last announced or assigned
// whether it existed at the time or not.
TEST(UndoCtrl, MadeOnFirstUseItsCopyIsTheValueAsLastAnnounced) {
    Log log;
    MediaParamT<int> p(1);
    EXPECT_EQ(p.ControlCount(), 0u);
    Recorder r(log, "r");
    r.AttachTo(p);
    p.SetValue(2);
    p.value = 3;  // stored without an announcement
    {
        MediaParamT<int> copy(p);
        EXPECT_EQ(copy.UndoControl().Current(), 3) << "a copy starts from the copied value";
    }
    p.CopyValue(MediaParamT<int>(4));  // neither announced nor assigned
    EXPECT_EQ(p.UndoControl().Current(), 2);
    EXPECT_EQ(p.ControlCount(), 2u);

    // Once made it is first in the list: an earlier attached control already sees the copy.
    int seen = 0;
    r.reaction = [&] { seen = p.UndoControl().Current(); };
    p.SetValue(5);
    EXPECT_EQ(seen, 5);
    p.AssignValue(6);
    EXPECT_EQ(p.UndoControl().Current(), 6);
    EXPECT_EQ(p.ControlCount(), 2u) << "made once";

    MediaParamT<int> assigned(0);
    assigned.AssignValue(7);
    assigned.value = 8;
    EXPECT_EQ(assigned.UndoControl().Current(), 7);
    MediaParamT<int> other(9);
    assigned = other;
    EXPECT_EQ(assigned.UndoControl().Current(), 9);
}

// An announcement that makes the undo control (put in front of the list) reaches every other
// control once and goes on with the one after the caller, nested announcements too.
TEST(UndoCtrl, MadeDuringAnAnnouncement) {
    Log log;
    MediaParamT<int> p(0);
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    a.AttachTo(p);
    b.AttachTo(p);
    c.AttachTo(p);
    b.reaction = [&] {
        if (p.value == 1) p.SetValue(2);  // a nested announcement
        p.UndoControl();
    };
    p.SetValue(1);
    // Outer walk: a, b (nested walk: a, b, c), c.
    EXPECT_EQ(log, (Log{"a", "b", "a", "b", "c", "c"}));
    EXPECT_EQ(p.UndoControl().Current(), 2);
    EXPECT_EQ(p.ControlCount(), 4u);

    log.clear();
    b.reaction = nullptr;
    p.SetValue(3);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(p.UndoControl().Current(), 3);
    // Its write-back announces to the others, naming it as source.
    p.UndoControl().PushState();
    p.SetValue(4);
    log.clear();
    p.UndoControl().Undo();
    EXPECT_EQ(p.value, 3);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(a.lastSource, &p.UndoControl());
}

// A parameter without controls has no control block; one made, emptied and destroyed during
// its own announcement ends it as before.
TEST(MediaParam, ControlBlockMadeOnTheFirstControl) {
    Log log;
    MediaParamT<int> bare(0);
    bare.SetValue(1);
    bare.RemoveControl(nullptr);
    EXPECT_EQ(bare.ControlCount(), 0u);

    auto p = std::make_unique<MediaParamT<int>>(0);
    Recorder a(log, "a"), b(log, "b");
    a.AttachTo(*p);
    b.AttachTo(*p);
    a.reaction = [&] {
        a.Leave();
        b.Leave();
        p->UndoControl();
        p.reset();
    };
    p->SetValue(1);
    EXPECT_EQ(log, (Log{"a"}));
    EXPECT_EQ(b.Parameter(), nullptr);
}

TEST(UndoCtrl, HistoryKeepsTheNewestTwenty) {
    MediaParamT<int> p(0);
    UndoCtrlT<int>& undo = p.UndoControl();
    for (int i = 1; i <= 21; ++i) {
        p.SetValue(i);
        undo.PushState();
    }
    EXPECT_EQ(undo.HistorySize(), UndoHistoryLimit);
    // Undoing walks back through 21 .. 2: the value 1 was dropped.
    for (int i = 0; i < 25; ++i) undo.Undo();
    EXPECT_EQ(p.value, 2);
    for (int i = 0; i < 25; ++i) undo.Redo();
    EXPECT_EQ(p.value, 21);
}

TEST(UndoCtrl, WriteBackAnnouncesToOthersOnlyWhenTheValueDiffers) {
    Log log;
    MediaParamT<int> p(1);
    Recorder r(log, "r");
    r.AttachTo(p);
    UndoCtrlT<int>& undo = p.UndoControl();

    undo.Undo();  // empty history: nothing exchanged, value equals the copy
    undo.Redo();
    EXPECT_TRUE(log.empty());

    undo.PushState();  // [1]
    p.SetValue(2);
    undo.PushState();  // [2, 1]
    p.SetValue(3);     // current 3, not pushed
    log.clear();

    undo.Undo();  // exchanges 3 with the newest entry 2
    EXPECT_EQ(p.value, 2);
    EXPECT_EQ(log, (Log{"r"}));
    EXPECT_EQ(r.lastSource, &undo);
    undo.Undo();
    EXPECT_EQ(p.value, 1);
    log.clear();
    undo.Undo();  // cursor at the end
    EXPECT_EQ(p.value, 1);
    EXPECT_TRUE(log.empty());

    undo.Redo();
    undo.Redo();
    EXPECT_EQ(p.value, 3);
    // A push after undoing drops the entries a redo could have brought back.
    undo.Undo();
    undo.PushState();
    EXPECT_EQ(undo.HistorySize(), 2u);
}

TEST(MediaControlSet, DeletesItsControlsAndOptionallyItsOwner) {
    static int ownersAlive = 0;
    struct CountedOwner : Owner {
        CountedOwner() { ++ownersAlive; }
        ~CountedOwner() { --ownersAlive; }
    };
    MediaParamT<int> a(0), b(0);
    auto* owner = new CountedOwner;
    {
        MediaControlSet set(owner, true);
        set.BindCallback<CountedOwner>(a, &Owner::Changed);
        set.BindValue<CountedOwner>(b, &Owner::Value);
        EXPECT_EQ(owner->values, (std::vector<int>{0}));
        a.SetValue(1);
        b.SetValue(2);
        EXPECT_EQ(owner->calls, 1);
        EXPECT_EQ(owner->values, (std::vector<int>{0, 2}));

        set.DeleteAll();
        EXPECT_EQ(a.ControlCount(), 0u);
        EXPECT_EQ(b.ControlCount(), 0u);
        set.BindCallback<CountedOwner>(a, &Owner::Changed);
        EXPECT_THROW(set.BindCallback(b, &Owner::Changed), std::logic_error)
            << "the owner was set as a CountedOwner";
        EXPECT_EQ(b.ControlCount(), 0u);
    }
    EXPECT_EQ(ownersAlive, 0);
    EXPECT_EQ(a.ControlCount(), 0u);
}

TEST(KVI_MediaFloat, CommandsStepByOne) {
    Log log;
    KVI_MediaFloat f(2.5f);
    Recorder r(log, "r"), source(log, "source");
    r.AttachTo(f);
    f.ApplyCommand(0, &source);
    EXPECT_EQ(f.value, 3.5f);
    EXPECT_EQ(r.lastSource, &source);
    f.ApplyCommand(1, nullptr);
    f.ApplyCommand(1, nullptr);
    EXPECT_EQ(f.value, 1.5f);
    log.clear();
    f.ApplyCommand(2, nullptr);
    EXPECT_EQ(f.value, 1.5f);
    EXPECT_TRUE(log.empty());
    // A step that changes nothing is not announced.
    KVI_MediaFloat big(1.0e9f);
    Recorder rb(log, "big");
    rb.AttachTo(big);
    big.ApplyCommand(0, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(MediaFloat, DerivesOnEveryAnnouncedChangeAndOnCopy) {
    MediaFloat<unsigned int> f(0.5f, 1.0f);
    EXPECT_EQ(f.Derived(), 1.0f);
    f.SetValue(10);
    EXPECT_EQ(f.Derived(), 6.0f);
    f.value = 20;  // stored directly: the derived value waits
    EXPECT_EQ(f.Derived(), 6.0f);
    MediaFloat<unsigned int> copy(f);
    EXPECT_EQ(copy.Derived(), 11.0f);
    copy.SetValue(0);
    EXPECT_EQ(copy.Derived(), 1.0f);
    EXPECT_EQ(f.Derived(), 6.0f);
}
