#include "platform/ole/qt/GlobalMemory.h"

#include <atomic>
#include <new>
#include <vector>

struct GlobalBlock {
    std::vector<unsigned char> bytes;
    bool discarded = false;
    int locks = 0;
};

namespace {

std::atomic<std::size_t> blocksInUse = 0;

}  // namespace

HGLOBAL GlobalAlloc(UINT /*flags*/, SIZE_T bytes) {
    try {
        // Zeroed whether asked for or not: no block ever shows stale memory.
        auto* block = new GlobalBlock{std::vector<unsigned char>(bytes)};
        ++blocksInUse;
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

LPVOID GlobalLock(HGLOBAL block) {
    if (!block || block->discarded) {
        return nullptr;
    }
    ++block->locks;
    // A block of no bytes still locks, to a pointer that must not be read.
    return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) {
        return false;
    }
    return --block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL block) {
    return block && !block->discarded ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block) {
        return nullptr;
    }
    delete block;
    --blocksInUse;
    return nullptr;
}

HGLOBAL GlobalDiscard(HGLOBAL block) {
    if (!block || block->locks > 0) {
        return nullptr;
    }
    block->bytes.clear();
    block->bytes.shrink_to_fit();
    block->discarded = true;
    return block;
}

std::size_t GlobalBlocksInUse() {
    return blocksInUse;
}
