#pragma once

// Whether the OLE calls under test are the Linux stand-ins or the system's own. The
// stand-ins give Windows' results and go beyond them in ways that their tests check:
// they count global blocks, so that a test sees each one freed exactly once; a released
// medium is emptied whole, where Windows empties its type and owner only; and a block of
// no bytes locks, where Windows gives it no memory, as if discarded. Readers of blocks
// take both alike. Everything else is checked on both.

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/ole/GlobalMemory.h"

inline constexpr bool OleStandIn =
#ifdef _WIN32
    false;
#else
    true;
#endif

// How many more global blocks exist than when it was made, where they are counted.
class BlockCount {
public:
    BlockCount() : start_(Now()) {}

    void ExpectChange(long change) const {
        if (OleStandIn) {
            EXPECT_EQ(static_cast<long>(Now() - start_), change);
        }
    }

private:
    static std::size_t Now() {
#ifdef _WIN32
        return 0;
#else
        return GlobalBlocksInUse();
#endif
    }

    std::size_t start_;
};
