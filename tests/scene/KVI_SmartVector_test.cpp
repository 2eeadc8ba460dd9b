/*
 * Checks the list parameters and the functions that read and write lists in an archive. A copied
 * pointer list shares its elements, and adding to an array updates the elements, the selection and
 * the undo state together. In the archive a list is a count followed by its elements, and reading
 * replaces what the target held before.
 */
#include "scene/KVI_SmartVector.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "scene/DX_SmartPnt.h"

using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

TEST(KVI_SmartVectorPtr, CopiesShareTheElementsAndKeepTheSelection) {
    KVI_SmartVectorPtr<DX_SmartPnt> list;
    // The elements go straight into value, past the undo state of the list. That is why the list
    // itself accounts for one reference and not two.
    for (int i = 0; i < 3; ++i) list.value.push_back(VX_SafePtr<DX_SmartPnt>(new DX_SmartPnt()));
    list.selectedIndex.value = 2;
    KVI_SmartVectorPtr<DX_SmartPnt> copy(list);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.value[i].UseCount(), 3);  // list, copy, copy's undo copy
    EXPECT_EQ(copy.selectedIndex.value, 2);
    EXPECT_EQ(copy.value[1].Get(), list.value[1].Get());
}

TEST(KVI_SmartArray, AddSelectsAndAnnounces) {
    KVI_SmartArray<ULONG> array;
    // An empty array already reports index 0, so the index alone doesn't tell whether an element
    // exists.
    EXPECT_EQ(array.SelectedIndex(), 0);
    array.Add(5);
    array.Add(6);
    EXPECT_EQ(array.SelectedIndex(), 1);
    EXPECT_EQ(array.Elements(), (std::vector<ULONG>{5, 6}));
    // The undo state follows each Add, so its current entry holds both elements.
    EXPECT_EQ(array.UndoControl().Current().second.size(), 2u);
}

TEST(ListForms, ReadAndWriteTheListsOfTheScene) {
    ArchiveWriter w;
    w.Int(2).Long(-7).Long(9);                   // integer parameters
    w.Int(2).Vector3(1, 2, 3).Vector3(4, 5, 6);  // shared points
    w.Int(3).UInt(1).UInt(2).UInt(0xFFFFFFFF);   // colours
    w.Int(1).Float(0.5f).UInt(0x00112233);       // stops
    Reading r(w);
    // The targets start longer than the lists in the archive, which shows that surplus elements
    // are removed and not just overwritten.
    std::vector<MediaParamT<int>> ints(4);
    ReadIntParamVector(*r, ints);
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[0].value, -7);
    std::vector<VX_SafePtr<DX_SmartPnt>> points;
    for (int i = 0; i < 5; ++i) points.push_back(VX_SafePtr<DX_SmartPnt>(new DX_SmartPnt()));
    // This extra holder keeps the old point alive, so its count can be read after the list has let
    // go of it.
    VX_SafePtr<DX_SmartPnt> old = points[4];
    ReadSmartPointVector(*r, points);
    ASSERT_EQ(points.size(), 2u);  // exactly the new points; the old holders released
    EXPECT_EQ(old.UseCount(), 1);
    EXPECT_EQ(points[1]->value, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(points[1]->ownerLink.UseCount(), 0);  // empty, without a cell
    EXPECT_EQ(points[1]->ownerLink.Get(), nullptr);
    std::vector<ULONG> colours{9, 9, 9, 9};
    ReadColorList(*r, colours);
    EXPECT_EQ(colours, (std::vector<ULONG>{1, 2, 0xFFFFFFFF}));
    std::vector<GradientStop> stops;
    ReadGradientStops(*r, stops);
    EXPECT_EQ(stops, (std::vector<GradientStop>{{0.5f, 0x00112233}}));
    EXPECT_FALSE(r->Failed());

    Recording rec;
    WriteSmartPointVector(rec.archive, points);
    WriteColorList(rec.archive, colours);
    WriteGradientStops(rec.archive, stops);
    // The first 12 bytes are the integer list, a count and two values of 4 bytes each. It isn't
    // written back here, so the comparison starts after it.
    const std::vector<std::uint8_t> expected(w.Data().begin() + 12, w.Data().end());
    EXPECT_EQ(rec.Bytes(), expected);

    // Negative counts read nothing; counts beyond the bytes left fail without allocating.
    ArchiveWriter bad;
    // The first count is negative and the second promises far more elements than the empty rest
    // can hold. Both lists still have elements from above, so finding them empty proves that they
    // were cleared.
    bad.Int(-1).Int(0x40000000);
    Reading b(bad);
    ReadColorList(*b, colours);
    EXPECT_TRUE(colours.empty());
    EXPECT_FALSE(b->Failed());
    ReadGradientStops(*b, stops);
    EXPECT_TRUE(stops.empty());
    EXPECT_TRUE(b->Failed());
}
