/*
 * Tests how class names in a stream are turned into objects. Static readers file the test classes
 * by name; ReadObject then reads a header, looks the name up in the generic registry, creates the
 * object and calls its Load with the version from the header. ReadItem does the same in the
 * registry of another base class, and CreateByName creates without a stream. Objects come back as
 * raw pointers that the tests take over in unique_ptr. A failed read gives null, and an unknown
 * name also puts the stream in a failed state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "RecordingStream.h"
#include "scene/IOF_Virtual_Reader.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

using tools::ArchiveWriter;

namespace {

// A generic scene object: its own field, then its base section.
class TestShape : public VX_IOF_Item {
public:
    bool Load(VX_IOF_Archive& archive, int version) {
        loadedVersion = version;
        width = archive.ReadLong();
        if (version >= 2) name = archive.ReadWString();
        // The base section has a header of its own, so its version is independent of the object's:
        // the first object tested has version 2 over a base of version 7.
        baseVersion = archive.ReadSectionHeader();
        baseValue = archive.ReadFloat();
        return true;
    }
    void Store(VX_IOF_Archive&) const override {}
    int loadedVersion = -1, width = 0, baseVersion = 0;
    float baseValue = 0;
    kvi_string name;
};

// A family with its own registry; one class is filed under two names.
class TestCurve {
public:
    virtual ~TestCurve() = default;
    int points = 0;
};
class TestLine : public TestCurve {
public:
    // A Load without a result is accepted too; an object read this way still comes back from
    // ReadItem.
    void Load(VX_IOF_Archive& archive, int) { points = archive.ReadInt(); }
};
struct TestPlain : TestCurve {
    bool Load(VX_IOF_Archive&, int) { return true; }
};

// Holds a child of its own kind: nesting without end must stop.
class TestNested : public VX_IOF_Item {
public:
    bool Load(VX_IOF_Archive& archive, int) {
        // The call goes back through the registry, so each level of nesting adds stack frames. A
        // null child makes this load fail too, and the failure passes up to the outermost object.
        child.reset(archive.ReadObject());
        return child != nullptr;
    }
    void Store(VX_IOF_Archive&) const override {}
    std::unique_ptr<VX_IOF_Item> child;
};

// A load that reports failure.
class TestRefusing : public VX_IOF_Item {
public:
    bool Load(VX_IOF_Archive& archive, int) { return archive.ReadInt() == 1; }
    void Store(VX_IOF_Archive&) const override {}
};

IOF_Virtual_ReaderT<TestShape> shapeReader(u"VX_TestShape");
IOF_Virtual_ReaderT<TestNested> nestedReader(u"VX_TestNested");
IOF_Virtual_ReaderT<TestRefusing> refusingReader(u"VX_TestRefusing");
// The second name is an alias: both lead to TestLine and both appear in the registry's list of
// names.
IOF_Virtual_ReaderT_II<TestLine, TestCurve> lineReader(u"KVI_TestLine", u"KVI_TestPolyline");
IOF_Virtual_ReaderT_II<TestPlain, TestCurve> plainReader(u"KVI_Test\u00C9t\u00E9");

}  // namespace

TEST(ReaderRegistry, CreatesAndLoadsByClassNameAndVersion) {
    ArchiveWriter w;
    w.Header("VX_TestShape", 2).Long(640).WString(u"title").Header("VX_BaseSection", 7).Float(0.5f);
    // Version 1 has no name, so the base header follows the width directly.
    w.Header("VX_TestShape", 1).Long(320).Header("VX_BaseSection", 3).Float(2.0f);
    Reading r(w);
    std::unique_ptr<VX_IOF_Item> first(r->ReadObject());
    std::unique_ptr<VX_IOF_Item> second(r->ReadObject());
    auto* a = dynamic_cast<TestShape*>(first.get());
    auto* b = dynamic_cast<TestShape*>(second.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->loadedVersion, 2);
    EXPECT_EQ(a->width, 640);
    EXPECT_EQ(a->name, u"title");
    EXPECT_EQ(a->baseVersion, 7);
    EXPECT_EQ(a->baseValue, 0.5f);
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->name, u"") << "version 1 stores no name";
    EXPECT_EQ(b->baseValue, 2.0f);
    EXPECT_EQ(r->Remaining(), 0u);
}

TEST(ReaderRegistry, UnknownOrMiscasedClassGivesNullAndStopsTheStream) {
    // An unknown name, a wrong case and a trailing space: a name must match exactly.
    for (const char* name : {"VX_NoSuchClass", "vx_testshape", "VX_TestShape "}) {
        ArchiveWriter w;
        w.Header(name, 1).Long(1).Header("VX_TestShape", 1);
        Reading r(w);
        EXPECT_EQ(r->ReadObject(), nullptr) << name;
        EXPECT_TRUE(r->Failed());
        EXPECT_NE(r->Error().find(name), std::string::npos) << r->Error();
        EXPECT_EQ(r->ReadObject(), nullptr) << "nothing after an unknown object is read";
    }
}

TEST(ReaderRegistry, TypedRegistriesAliasesAndCreationByName) {
    ArchiveWriter w;
    w.Header("KVI_TestPolyline", 1).Int(12).Header("KVI_TestLine", 1).Int(3);
    Reading r(w);
    std::unique_ptr<TestCurve> viaAlias(r->ReadItem<TestCurve>());
    std::unique_ptr<TestCurve> viaName(r->ReadItem<TestCurve>());
    ASSERT_TRUE(viaAlias && viaName);
    EXPECT_EQ(viaAlias->points, 12);
    EXPECT_NE(dynamic_cast<TestLine*>(viaAlias.get()), nullptr)
        << "both names create the same class";
    EXPECT_EQ(viaName->points, 3);

    std::unique_ptr<TestCurve> fresh(CreateByName<TestCurve>(u"KVI_TestLine"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->points, 0) << "creation by name reads nothing";
    EXPECT_EQ(CreateByName<TestCurve>(u"KVI_testline"), nullptr);
    // The narrow form is UTF-8 and finds the class filed under the equal wide name.
    std::unique_ptr<TestCurve> accented(
        CreateByName<TestCurve>(ToWideClassName("KVI_Test\xC3\x89t\xC3\xA9")));
    EXPECT_NE(accented, nullptr);
    // A registry nothing fills answers null.
    struct NoReaders {};
    EXPECT_EQ(CreateByName<NoReaders>(u"KVI_TestLine"), nullptr);
    // A class filed in one registry is not found through another.
    ArchiveWriter other;
    other.Header("KVI_TestLine", 1).Int(1);
    Reading r2(other);
    EXPECT_EQ(r2->ReadObject(), nullptr);
}

TEST(ReaderRegistry, FailedLoadsGiveNullAndNestingIsBounded) {
    ArchiveWriter refusing;
    // Each of these objects reads its one integer before it answers, so after the refusal of 0 the
    // stream stands at the next header and the second object, with 1, loads.
    refusing.Header("VX_TestRefusing", 1).Int(0).Header("VX_TestRefusing", 1).Int(1);
    Reading r(refusing);
    EXPECT_EQ(r->ReadObject(), nullptr);
    std::unique_ptr<VX_IOF_Item> accepted(r->ReadObject());
    EXPECT_NE(accepted, nullptr);

    ArchiveWriter truncated;
    truncated.Header("VX_TestShape", 2).Long(1);  // ends inside the object
    Reading t(truncated);
    EXPECT_EQ(t->ReadObject(), nullptr);
    EXPECT_TRUE(t->Failed());

    ArchiveWriter deep;
    // No innermost object ends this chain; the depth limit has to stop it, and its message
    // contains "nested".
    for (int i = 0; i < 10000; ++i) deep.Header("VX_TestNested", 1);
    Reading d(deep);
    EXPECT_EQ(d->ReadObject(), nullptr);
    EXPECT_NE(d->Error().find("nested"), std::string::npos) << d->Error();

    ArchiveWriter shallow;
    for (int i = 0; i < 10; ++i) shallow.Header("VX_TestNested", 1);
    // The chain needs an end that loads: with 0 here the leaf would be refused, and the ten levels
    // above would fail with it.
    shallow.Header("VX_TestRefusing", 1).Int(1);
    Reading s(shallow);
    std::unique_ptr<VX_IOF_Item> chain(s->ReadObject());
    EXPECT_NE(chain, nullptr);
}

TEST(ReaderRegistry, RegistrationInAnUnreferencedObjectFileSurvivesLinking) {
    // link_probe.cpp has no symbol that other code refers to. A linker may leave such an object
    // out of a static library, and its static reader would then never be constructed.
    ASSERT_EQ(GenericReaders().count(u"VX_LinkProbe"), 1u);
    ArchiveWriter w;
    w.Header("VX_LinkProbe", 1).Int(9);
    Reading r(w);
    std::unique_ptr<VX_IOF_Item> probe(r->ReadObject());
    EXPECT_NE(probe, nullptr);
}

// Filing the first reader of a registry files the registry in the table, whose read goes
// through that registry's typed read.
TEST(ReaderRegistry, FilingAReaderFilesItsRegistryInTheTable) {
    const auto& table = FiledRegistries();
    auto curves = table.find(typeid(TestCurve).name());
    auto generic = table.find(std::string());
    ASSERT_NE(curves, table.end());
    ASSERT_NE(generic, table.end());
    std::vector<kvi_string> curveNames = curves->second.classNames();
    // The full list is compared, so the name of another TestCurve reader filed in this binary must
    // be added here. The order is by code unit, not by registration.
    EXPECT_EQ(curveNames, (std::vector<kvi_string>{u"KVI_TestLine", u"KVI_TestPolyline",
                                                   u"KVI_Test\u00C9t\u00E9"}));
    std::vector<kvi_string> genericNames = generic->second.classNames();
    // Readers from other test files may share the generic registry, so only membership is checked.
    for (const char16_t* name : {u"VX_TestShape", u"VX_LinkProbe"})
        EXPECT_NE(std::find(genericNames.begin(), genericNames.end(), name), genericNames.end());

    struct Case {
        const FiledRegistry& registry;
        const char* className;
        bool reads;
    };
    const Case cases[] = {
        {curves->second, "KVI_TestPolyline", true},
        {curves->second, "VX_TestShape", false},  // a generic class is no curve
        {generic->second, "VX_LinkProbe", true},
        {generic->second, "KVI_TestLine", false},
    };
    for (const Case& c : cases) {
        ArchiveWriter w;
        // One body serves all rows: both classes that load take the integer 5, and the rest stays
        // unread.
        w.Header(c.className, 1).Int(5).Int(0).Float(0);
        Reading r(w);
        EXPECT_EQ(c.registry.readOne(*r), c.reads) << c.className;
        EXPECT_EQ(r->Failed(), !c.reads) << c.className;
    }
}
