/*
 * Checks how objects that depend on the device register with a document and receive its lost,
 * reset and resize notices. An object joins the document that is current when it is constructed,
 * remembers it, and leaves it on destruction, so the tests switch the current document around
 * construction with a scoped guard. The registry maps unique keys to pointers it does not own,
 * which lets objects come and go during a walk or outlive the document. The last tests cover the
 * order and text form of keys and the view used when no document is current.
 */
#include "player/KVI_LosableObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/KVI_DocResManager.h"
#include "scene/DocumentContext.h"

namespace {

// Records the hooks it receives in a shared log, by name.
class LoggingObject final : public KVI_LosableObj {
public:
    LoggingObject(std::string name, std::vector<std::string>& log)
        : name(std::move(name)), log(log) {}
    void OnLostDevice() override { log.push_back(name + " lost"); }
    void OnResetDevice() override {
        log.push_back(name + " reset");
        // Runs inside the document's walk, so a test can destroy or create objects while the
        // registry is being visited.
        if (onReset) onReset();
    }
    void OnViewResize() override { log.push_back(name + " resize"); }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onReset;
};

// A losable object that keeps the base's resize hook.
class PlainObject final : public KVI_LosableObj {
public:
    void OnLostDevice() override { ++lost; }
    void OnResetDevice() override { ++reset; }
    int lost = 0, reset = 0;
};

// Makes a document current for one scope, then puts back the one it replaced, so guards can nest.
// Declare it after the document: it is then destroyed first, and the document is no longer current
// when it goes.
class CurrentDocument {
public:
    explicit CurrentDocument(KVI_DocResManager* document) : previous(GetCurrentDocument()) {
        SetCurrentDocument(document);
    }
    ~CurrentDocument() { SetCurrentDocument(previous); }

private:
    KVI_DocResManager* previous;
};

bool Contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(LosableObj, TwoDocumentsTellOnlyTheirOwnObjects) {
    KVI_DocResManager first, second;
    std::vector<std::string> log;
    std::unique_ptr<LoggingObject> a, b, c;
    {
        CurrentDocument current(&first);
        a = std::make_unique<LoggingObject>("a", log);
        b = std::make_unique<LoggingObject>("b", log);
    }
    {
        CurrentDocument current(&second);
        c = std::make_unique<LoggingObject>("c", log);
    }
    EXPECT_EQ(a->Document(), &first);
    EXPECT_EQ(c->Document(), &second);
    EXPECT_EQ(first.losableObjects.size(), 2u);
    EXPECT_EQ(second.losableObjects.size(), 1u);

    first.NotifyLostDevice();
    second.NotifyResetDevice();
    first.NotifyViewResize();
    second.NotifyViewResize();
    // The walk follows the generated keys, so a may come before or after b. Sorting makes the log
    // comparable.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"a lost", "a resize", "b lost", "b resize", "c reset",
                                             "c resize"}));
}

TEST(LosableObj, DestructionUnregistersFromItsOwnDocumentWhateverIsCurrent) {
    KVI_DocResManager first, second;
    std::vector<std::string> log;
    auto a = [&] {
        CurrentDocument current(&first);
        return std::make_unique<LoggingObject>("a", log);
    }();
    // The lambda returns a prvalue, which C++17 builds directly in kept. It registers while the
    // guard is alive, and under kept's own address.
    PlainObject kept = [&] {
        CurrentDocument current(&first);
        return PlainObject();
    }();
    {
        // Another monitor's document is current when the object goes.
        CurrentDocument current(&second);
        a.reset();
    }
    ASSERT_EQ(first.losableObjects.size(), 1u);
    EXPECT_EQ(first.losableObjects.begin()->second, &kept);
    first.NotifyLostDevice();
    first.NotifyViewResize();  // the base's resize does nothing
    EXPECT_EQ(kept.lost, 1);
    // An entry here would mean that a was still registered with first after its destruction.
    EXPECT_TRUE(log.empty());
}

TEST(LosableObj, KeysAreUniqueAndCopiesRegisterOnTheirOwn) {
    KVI_DocResManager document;
    CurrentDocument current(&document);
    PlainObject a;
    PlainObject b;
    EXPECT_FALSE(a.key == b.key);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(a.key.name.size(), 38u);  // {8-4-4-4-12}
    EXPECT_EQ(a.key.name.front(), u'{');
    EXPECT_EQ(a.key.value, 0);
    {
        PlainObject copy(a);
        EXPECT_FALSE(copy.key == a.key);
        EXPECT_EQ(document.losableObjects.size(), 3u);
        // Were the key copied too, a would later unregister under copy's key and leave its own
        // entry pointing at a dead object.
        a = copy;  // assignment keeps each object's own key
        EXPECT_FALSE(copy.key == a.key);
    }
    EXPECT_EQ(document.losableObjects.size(), 2u);
    EXPECT_EQ(document.losableObjects.at(a.key), &a);
    EXPECT_EQ(document.losableObjects.at(b.key), &b);
}

TEST(LosableObj, RegistryKeepsTheFirstObjectOfAKeyAndRemovesByKey) {
    KVI_DocResManager document;
    PlainObject a, b;  // no document current: registered nowhere
    EXPECT_EQ(a.Document(), nullptr);
    document.UpdateLosable(a.key, &a);
    // The key is taken, so this call changes nothing. Passing null, as below, removes the entry.
    document.UpdateLosable(a.key, &b);
    EXPECT_EQ(document.losableObjects.at(a.key), &a);
    document.UpdateLosable(a.key, nullptr);
    EXPECT_TRUE(document.losableObjects.empty());
}

TEST(LosableObj, ObjectsMayComeAndGoDuringAWalk) {
    KVI_DocResManager document;
    CurrentDocument current(&document);
    std::vector<std::string> log;
    auto a = std::make_unique<LoggingObject>("a", log);
    auto b = std::make_unique<LoggingObject>("b", log);
    std::unique_ptr<LoggingObject> made;
    // Whichever is walked first destroys the other and makes a new object.
    LoggingObject* first = a->key < b->key ? a.get() : b.get();
    // The other object's entry vanishes in mid-walk, and the new key may sort before or after the
    // current one. The checks therefore forbid a call on the destroyed object but leave open
    // whether the new one is told.
    first->onReset = [&] {
        (first == a.get() ? b : a).reset();
        made = std::make_unique<LoggingObject>("new", log);
    };
    document.NotifyResetDevice();
    EXPECT_EQ(log.front(), first->name + " reset");
    EXPECT_FALSE(Contains(log, (first == a.get() ? "b" : "a") + std::string(" reset")));
    EXPECT_EQ(document.losableObjects.size(), 2u);
}

TEST(LosableObj, ObjectOutlivingItsDocumentForgetsIt) {
    PlainObject* survivor;
    std::unique_ptr<PlainObject> holder;
    {
        KVI_DocResManager document;
        CurrentDocument current(&document);
        holder = std::make_unique<PlainObject>();
        survivor = holder.get();
    }
    // The document's destructor has to clear the pointer kept by each object still registered, or
    // this one would later unregister from a dead document.
    EXPECT_EQ(survivor->Document(), nullptr);
    holder.reset();  // must not touch the destroyed document
}

TEST(ResourceKey, OrdersByNameThenSignedValue) {
    // The values -5, 0 and 7 under one name need a signed comparison. The name decides first, so
    // "ab" with -100 still follows "a" with 7, and U+00E9 sorts after the ASCII letters.
    const ResourceKey ordered[] = {{u"", 0},      {u"a", -5},        {u"a", 0},     {u"a", 7},
                                   {u"ab", -100}, {u"b", INT64_MIN}, {u"\u00e9", 0}};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
}

TEST(ResourceKey, GuidTextIsTheRegistryForm) {
    // The first three fields print as whole numbers, the eight bytes one by one with a hyphen
    // after the second.
    const GUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    const ResourceKey key = GuidToResourceKey(guid);
    EXPECT_EQ(key.name, u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(key.value, 0);
}

TEST(DocView, CurrentDocumentsViewOrTheDefault) {
    // With no document current there is still a view to read. Its scale is 0, yet its quad already
    // has texture coordinates.
    SetCurrentDocument(nullptr);
    DocView& fallback = GetCurrentDocView();
    EXPECT_EQ(fallback.scaleX, 0.0f);
    EXPECT_EQ(fallback.sceneWidth, 0);
    EXPECT_EQ(fallback.quad.corners[QuadGeometry::TopRight].u, 1.0f);
    KVI_DocResManager document;
    CurrentDocument current(&document);
    EXPECT_EQ(&GetCurrentDocView(), &document.docView);
}

}  // namespace
