#pragma once

// Movable memory blocks, as data media carry them.

#include "platform/ole/OleApi.h"

// Locks a block for the scope that reads it, and unlocks it on every way out.
class ScopedGlobalLock {
public:
    explicit ScopedGlobalLock(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
    ~ScopedGlobalLock() {
        if (data_) {
            GlobalUnlock(block_);
        }
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;

    // Null when the block could not be locked.
    const void* Data() const { return data_; }
    void* Data() { return data_; }
    SIZE_T Size() const { return data_ ? GlobalSize(block_) : 0; }

private:
    HGLOBAL block_;
    void* data_;
};
