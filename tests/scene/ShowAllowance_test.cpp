#include "scene/ShowAllowance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Account = ShowAllowance::Account;

std::vector<std::unique_ptr<Account>> Accounts(ShowAllowance& allowance, int n) {
    std::vector<std::unique_ptr<Account>> accounts;
    for (int i = 0; i < n; ++i) accounts.push_back(std::make_unique<Account>(allowance));
    return accounts;
}

TEST(ShowAllowance, BelowTheAllowanceEveryObjectGrowsAsItWouldAlone) {
    ShowAllowance allowance(1000);
    Account a(allowance), b(allowance);
    EXPECT_EQ(a.Grant(600), 600u);
    EXPECT_EQ(b.Grant(300), 300u);
    EXPECT_EQ(allowance.Live(), 900u);
    // What is left, and no more: each already holds more than half its even share (250).
    EXPECT_EQ(b.Grant(500), 100u);
    EXPECT_EQ(allowance.Live(), 1000u);
    EXPECT_FALSE(a.MayGrow());
    EXPECT_FALSE(b.MayGrow());
}

TEST(ShowAllowance, AtTheAllowanceTheSmallGrowToHalfTheirShareAndTheLargeWait) {
    ShowAllowance allowance(1000);
    Account large(allowance);
    EXPECT_EQ(large.Grant(1000), 1000u);
    // Three more objects arrive at a full show: each may still grow to half its share of 250.
    std::vector<std::unique_ptr<Account>> small = Accounts(allowance, 3);
    for (auto& s : small) EXPECT_EQ(s->Grant(1000), 125u);
    EXPECT_FALSE(large.MayGrow());
    EXPECT_EQ(allowance.Live(), 1375u);

    // The large object's particles die: below the allowance again, room is shared as it frees.
    large.Hold(100);
    EXPECT_EQ(allowance.Live(), 475u);
    EXPECT_EQ(large.Grant(1000), 525u);
    EXPECT_FALSE(large.MayGrow());
}

TEST(ShowAllowance, ObjectsMadeTogetherEachGetSomeHoweverTheFirstTookTheAllowance) {
    // A slide's 300 objects are all made before the first of them pre-warms.
    ShowAllowance allowance(1000);
    std::vector<std::unique_ptr<Account>> objects = Accounts(allowance, 300);
    EXPECT_EQ(objects[0]->Grant(4000), 1000u) << "the first grows alone while there is room";
    for (std::size_t i = 1; i < objects.size(); ++i) EXPECT_EQ(objects[i]->Grant(4000), 1u);
    EXPECT_EQ(allowance.Live(), 1299u);
}

TEST(ShowAllowance, ObjectsJoiningOneByOneNeverTakeTheSumPastTheReserve) {
    // 300 objects, each asking for all it can hold as it joins: the sum stays bounded; those
    // that found the reserve spent get room as the others' particles die.
    ShowAllowance allowance(1000);
    std::vector<std::unique_ptr<Account>> objects;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(std::make_unique<Account>(allowance));
        objects.back()->Grant(400);
        EXPECT_LE(allowance.Live(), allowance.Total() + allowance.Total() / 2);
    }
    std::size_t starved = 0;
    for (auto& o : objects) starved += o->Held() == 0;
    EXPECT_GT(starved, 0u);
    for (auto& o : objects) o->Hold(0);
    for (auto& o : objects) EXPECT_GT(o->Grant(400), 0u);
}

TEST(ShowAllowance, AnAccountGivesBackWhatItHeldAndACopyHoldsNothing) {
    ShowAllowance allowance(1000);
    Account a(allowance);
    a.Grant(400);
    {
        Account copy(a);
        EXPECT_EQ(copy.Held(), 0u);
        EXPECT_EQ(allowance.Objects(), 2u);
        EXPECT_EQ(copy.Grant(100), 100u);
        EXPECT_EQ(allowance.Live(), 500u);
    }
    EXPECT_EQ(allowance.Objects(), 1u);
    EXPECT_EQ(allowance.Live(), 400u);
    a.Hold(0);
    EXPECT_EQ(allowance.Live(), 0u);
}

}  // namespace
