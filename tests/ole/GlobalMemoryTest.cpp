// Global memory blocks: locking, sizes, discarding and freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ole/GlobalMemory.h"
#include "tests/ole/OleHost.h"

TEST(GlobalMemory, LocksNestAndUnlockReportsTheLastOne) {
    const BlockCount blocks;
    HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, nullptr);
    blocks.ExpectChange(1);
    EXPECT_EQ(GlobalSize(block), 16u);

    auto* first = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0);  // zeroed
    EXPECT_EQ(first[15], 0);
    std::memcpy(first, "abc", 3);
    void* second = GlobalLock(block);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(GlobalUnlock(block));   // one lock left
    EXPECT_FALSE(GlobalUnlock(block));  // that was the last
    EXPECT_FALSE(GlobalUnlock(block));  // nothing was locked

    EXPECT_EQ(std::memcmp(GlobalLock(block), "abc", 3), 0);  // the bytes stay
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    blocks.ExpectChange(0);
}

TEST(GlobalMemory, ADiscardedBlockCannotBeLocked) {
    const BlockCount blocks;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalDiscard(block), nullptr);  // not while locked
    GlobalUnlock(block);

    EXPECT_EQ(GlobalDiscard(block), block);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    {
        ScopedGlobalLock lock(block);
        EXPECT_EQ(lock.Data(), nullptr);
        EXPECT_EQ(lock.Size(), 0u);
    }
    blocks.ExpectChange(1);  // the handle lives on
    GlobalFree(block);
    blocks.ExpectChange(0);
}

TEST(GlobalMemory, ToleratesNullAndEmptyBlocks) {
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_FALSE(GlobalUnlock(nullptr));
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);

    HGLOBAL empty = GlobalAlloc(GHND, 0);
    ASSERT_NE(empty, nullptr);
    {
        ScopedGlobalLock lock(empty);
        EXPECT_EQ(lock.Data() != nullptr, OleStandIn);  // nothing to read either way
        EXPECT_EQ(lock.Size(), 0u);
    }
    EXPECT_FALSE(GlobalUnlock(empty));  // the scope gave its lock back
    GlobalFree(empty);
}

TEST(GlobalMemory, RefusesABlockTooLargeToHave) {
    const BlockCount blocks;
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T(-1)), nullptr);  // more than any vector can hold
    blocks.ExpectChange(0);
}
