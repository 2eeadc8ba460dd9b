/*
 * Checks four small helpers of the scene code: a reference-counting holder, a GUID key, deletion
 * of owned objects, and a lookup by class name. Each destructor or release leaves a trace, in a
 * counter or a log, so the tests can check how often and in which order it ran.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scene/ComHolder.h"
#include "scene/GuidKey.h"
#include "scene/OwnedLists.h"
#include "scene/ReaderRegistry.h"

namespace {

struct CountedInterface {
    int refs = 1;
    int* releases;
    void AddRef() { ++refs; }
    void Release() {
        --refs;
        ++*releases;
    }
};

struct Tracked {
    explicit Tracked(std::vector<int>& log, int id) : log(log), id(id) {}
    virtual ~Tracked() { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

}  // namespace

TEST(ComHolder, CopiesAddAReferenceAndDestructionReleasesIt) {
    int releases = 0;
    CountedInterface object{1, &releases};
    {
        ComHolder<CountedInterface> empty;  // destroying an empty holder calls nothing
        ComHolder<CountedInterface> held(&object);
        ComHolder<CountedInterface> copy = held;
        // Taking the raw pointer adds no reference: the object starts at 1 and only the copy makes
        // it 2.
        EXPECT_EQ(object.refs, 2);
        copy = ComHolder<CountedInterface>();
        EXPECT_EQ(object.refs, 1);
        EXPECT_EQ(releases, 1);
    }
    EXPECT_EQ(object.refs, 0);
    EXPECT_EQ(releases, 2);
}

TEST(GuidKey, FreshIdsOrderedOnTheirBytes) {
    GuidKey a, b;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(IsNullGuid(a.id));
    EXPECT_TRUE(a.flag);
    EXPECT_TRUE(a.text.empty());
    GuidKey c = a;
    c.text = u"other text";
    c.flag = false;
    EXPECT_TRUE(c == a) << "the text and the flag do not take part in comparisons";
    // Exactly one of two different keys sorts first; which one depends on the fresh ids.
    EXPECT_NE(a < b, b < a);
}

TEST(OwnedLists, DeletesInListOrderAndEmpties) {
    std::vector<int> log;
    // The objects keep a reference to the log, so it must outlive them.
    std::vector<Tracked*> objects = {new Tracked(log, 3), new Tracked(log, 1), new Tracked(log, 2)};
    DeleteOwnedObjects(objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(log, (std::vector<int>{3, 1, 2}));
}

TEST(ReaderRegistry, PhysicsControllersHaveNoClasses) {
    EXPECT_EQ(CreatePhysicsController(u"KVI_PtclSysPhys_PntCloud"), nullptr);
    EXPECT_EQ(CreatePhysicsController(u""), nullptr);
}
