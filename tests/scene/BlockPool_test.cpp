// The block pool: freed blocks are reused by the next request of their size, sizes share a list
// only within their 16-byte step, large sizes and full lists go to the heap, and under the
// address sanitizer nothing is kept (so a use after free is still reported).
#include "scene/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "scene/VX_SafePtr.h"

namespace {

struct Counted {
    VX_BLOCK_POOLED
    virtual ~Counted() = default;
    std::uint64_t value = 7;
};
struct Larger : Counted {
    char extra[200] = {};
};

TEST(BlockPool, FreedBlocksAreReusedBySize) {
    struct Case {
        std::size_t freed, asked;
        bool reused;
    };
    // Same 16-byte step: reused; another step: not.
    const Case cases[] = {{24, 24, true},   {17, 32, true},   {32, 17, true},  {16, 17, false},
                          {48, 64, false},  {400, 390, true}, {400, 410, false}, {512, 497, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.asked);
        void* first = block_pool::Allocate(c.freed);
        std::memset(first, 0xAB, c.freed);
        block_pool::Release(first, c.freed);
        void* second = block_pool::Allocate(c.asked);
        std::memset(second, 0xCD, c.asked);  // the block holds the size asked for
        if (block_pool::Pooling) {
            EXPECT_EQ(first == second, c.reused);
        }
        block_pool::Release(second, c.asked);
    }
}

TEST(BlockPool, FreeListsStayBounded) {
    if (!block_pool::Pooling) GTEST_SKIP() << "blocks go straight to the heap here";
    constexpr std::size_t Size = 256;
    const std::size_t bound = block_pool::MaxFreeBytesPerBucket / Size;
    const std::size_t before = block_pool::FreeBlocks(Size);
    std::vector<void*> blocks;
    // Past the pooled range nothing is kept.
    void* large = block_pool::Allocate(600);
    block_pool::Release(large, 600);
    EXPECT_EQ(block_pool::FreeBlocks(600), 0u);
    for (std::size_t i = 0; i < bound + 100; ++i) blocks.push_back(block_pool::Allocate(Size));
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (void* b : blocks) block_pool::Release(b, Size);
    EXPECT_EQ(block_pool::FreeBlocks(Size), bound);
    EXPECT_GE(block_pool::FreeBlocks(Size), before);
}

TEST(BlockPool, ClassesAndHolderCellsComeFromThePool) {
    // A derived object is freed by its own size through the base's virtual destructor, so the
    // next object of that size takes its block and one of the base's size does not.
    Counted* big = new Larger();
    void* bigBlock = big;
    delete big;
    auto* small = new Counted();
    auto* again = new Larger();
    if (block_pool::Pooling) {
        EXPECT_NE(static_cast<void*>(small), bigBlock);
        EXPECT_EQ(static_cast<void*>(again), bigBlock);
    }
    EXPECT_EQ(again->value, 7u);
    delete small;
    delete again;

    // A holder's object and cell (both 16 bytes here) go back together, and the next holder
    // takes both from the list.
    static_assert(sizeof(Counted) == 16);
    { VX_SafePtr<Counted> first(new Counted()); }
    const std::size_t free = block_pool::FreeBlocks(16);
    {
        VX_SafePtr<Counted> holder(new Counted());
        VX_SafePtr<Counted> shared = holder;
        EXPECT_EQ(shared.UseCount(), 2);
        if (block_pool::Pooling) {
            EXPECT_EQ(block_pool::FreeBlocks(16) + 2, free);
        }
    }
    EXPECT_EQ(block_pool::FreeBlocks(16), free);
}

TEST(BlockPool, AllocatorBacksContainers) {
    // Growth copies the elements across pool blocks; a freed array is the next one's block.
    std::vector<int, block_pool::Allocator<int>> values;
    for (int i = 0; i < 100; ++i) values.push_back(i);
    long sum = 0;
    for (int v : values) sum += v;
    EXPECT_EQ(sum, 99L * 100 / 2);
    const void* block = values.data();
    const std::size_t capacity = values.capacity();
    decltype(values)().swap(values);
    std::vector<int, block_pool::Allocator<int>> next;
    next.reserve(capacity);
    if (block_pool::Pooling) {
        EXPECT_EQ(static_cast<const void*>(next.data()), block);
    }
}

}  // namespace
