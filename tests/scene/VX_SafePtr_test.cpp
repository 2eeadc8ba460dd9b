/*
 * Follows shared objects through VX_SafePtr and through the media parameters that hold one.
 * Holders of an object share a counted cell, and the object is deleted when the last of them lets
 * go. A parameter counts twice, once for its value and once for its undo copy, and its history can
 * keep further holders. Destruction is observed through a list of names that each test declares
 * first, so that it outlives the objects writing to it.
 */
#include "scene/VX_SafePtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingStream.h"
#include "scene/MediaParam.h"

namespace {

using scene_test::Counter;

struct Tracked {
    explicit Tracked(std::vector<std::string>& deaths, std::string name = {})
        : deaths(deaths), name(std::move(name)) {}
    // The body runs before the members are destroyed, so an object logs its own name ahead of one
    // that dies with its inner holder.
    virtual ~Tracked() { deaths.push_back(name); }
    std::vector<std::string>& deaths;
    std::string name;
    // A holder inside the shared object itself.
    VX_SafePtr<Tracked> inner;
};

using PointerParam = MediaParamT<VX_SafePtr<Tracked>>;

}  // namespace

TEST(VX_SafePtr, SharesCountAndDeletesWithTheLastHolder) {
    std::vector<std::string> deaths;
    VX_SafePtr<Tracked> a(new Tracked(deaths, "a"));
    {
        VX_SafePtr<Tracked> b(a);
        EXPECT_EQ(a.UseCount(), 2);
        // Dropping the old share before taking the new one is harmless here, as a also holds the
        // object. The count must still come back to 2.
        b = b;  // assigning a holder to itself
        b.Assign(b);
        EXPECT_EQ(a.UseCount(), 2);
        b.Release();
        EXPECT_EQ(b.Get(), nullptr);
        EXPECT_EQ(a.UseCount(), 1);
        EXPECT_TRUE(deaths.empty());
        b = a;
    }
    EXPECT_EQ(a.UseCount(), 1);
    a.Release();
    EXPECT_EQ(deaths, (std::vector<std::string>{"a"}));
    a.Release();  // no cell: nothing

    // Empty forms: no cell, and an empty shared cell {null, 1}.
    VX_SafePtr<Tracked> none;
    VX_SafePtr<Tracked> emptyCell(nullptr);
    EXPECT_FALSE(none);
    EXPECT_FALSE(emptyCell);
    EXPECT_EQ(emptyCell.UseCount(), 1);
    // Equality looks at the object pointers, so a missing cell equals a cell that holds null.
    EXPECT_TRUE(none == emptyCell);
}

TEST(VX_SafePtr, AssigningFromAHolderInsideTheReleasedObject) {
    std::vector<std::string> deaths;
    VX_SafePtr<Tracked> outer(new Tracked(deaths, "outer"));
    outer->inner = VX_SafePtr<Tracked>(new Tracked(deaths, "inner"));
    // outer's object is deleted by this assignment, and with it the holder being read.
    outer = outer->inner;
    EXPECT_EQ(deaths, (std::vector<std::string>{"outer"}));
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->name, "inner");
    // The inner object must gain its new share before the outer one is deleted. Its count goes
    // from 1 to 2 and back to 1 when the holder inside the outer object dies.
    EXPECT_EQ(outer.UseCount(), 1);
}

TEST(VX_SafePtr, ClearingAListOfSharedHolders) {
    std::vector<std::string> deaths;
    VX_SafePtr<Tracked> kept(new Tracked(deaths, "kept"));
    std::vector<VX_SafePtr<Tracked>> list{kept, VX_SafePtr<Tracked>(new Tracked(deaths, "only"))};
    EXPECT_EQ(kept.UseCount(), 2);
    ClearSafePtrList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(kept.UseCount(), 1);
    EXPECT_EQ(deaths, (std::vector<std::string>{"only"}));
}

TEST(SharedPointerParameter, SetValueAnnouncesEveryAssignment) {
    std::vector<std::string> deaths;
    PointerParam p;
    EXPECT_EQ(p.Get(), nullptr);
    Counter counter(p);
    VX_SafePtr<Tracked> object(new Tracked(deaths, "x"));
    p.SetValue(object);
    p.SetValue(object);  // the same object again
    // The argument is the parameter's own value, so the assignment has to survive source and
    // destination being the same holder.
    p.SetValue(p.value);
    EXPECT_EQ(counter.changes, 3);
    EXPECT_EQ(p.Get(), object.Get());
    // The holder, the parameter and its undo copy share the cell.
    EXPECT_EQ(object.UseCount(), 3);
}

TEST(SharedPointerParameter, SetPointerTakesOwnership) {
    std::vector<std::string> deaths;
    auto* first = new Tracked(deaths, "first");
    PointerParam p;
    Counter counter(p);
    p.SetPointer(first);
    EXPECT_EQ(p.Get(), first);
    EXPECT_EQ(counter.changes, 1);

    // The object already held: nothing changes and it stays alive.
    p.SetPointer(first);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_TRUE(deaths.empty());
    // Value and undo copy still share the one cell. Wrapping the raw pointer in a second cell
    // would delete the object twice.
    EXPECT_EQ(p.value.UseCount(), 2);

    // A new object: the old one, held by nobody else, goes.
    p.SetPointer(new Tracked(deaths, "second"));
    // The undo copy has to move on with the value, or it would keep the first object alive.
    EXPECT_EQ(deaths, (std::vector<std::string>{"first"}));
    EXPECT_EQ(p.Get()->name, "second");
    EXPECT_EQ(counter.changes, 2);
}

TEST(SharedPointerParameter, CopiesShareUndoRestoresAndDestructionReleases) {
    std::vector<std::string> deaths;
    {
        PointerParam p;
        p.SetPointer(new Tracked(deaths, "a"));
        PointerParam copy(p);
        EXPECT_EQ(copy.Get(), p.Get());
        EXPECT_EQ(p.value.UseCount(), 4) << "two values and two undo copies";

        PointerParam other;
        other.CopyValue(p);
        EXPECT_EQ(other.Get(), p.Get());

        // PushState saves a as the state that Undo returns to.
        p.UndoControl().PushState();
        p.SetPointer(new Tracked(deaths, "b"));
        EXPECT_TRUE(deaths.empty()) << "copies and the history still hold a";
        // Linked after b was set, so the one change counted below comes from Undo.
        Counter counter(p);
        p.UndoControl().Undo();
        EXPECT_EQ(p.Get()->name, "a");
        EXPECT_EQ(counter.changes, 1);
    }
    EXPECT_EQ(deaths.size(), 2u);
}
