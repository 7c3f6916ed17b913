#pragma once

#include <cstddef>

#include "platform/base/WinTypes.h"

// Movable memory blocks, as data media carry them. A block is read or written only
// between GlobalLock and GlobalUnlock; a discarded block has no memory and cannot be
// locked.
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's memory, or null for a null or discarded block. Locks nest.
LPVOID GlobalLock(HGLOBAL block);
// False once the last lock is gone (and for a block that was not locked).
BOOL GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a null or discarded block.
SIZE_T GlobalSize(HGLOBAL block);
// Frees the block; null on success, the block itself when it cannot be freed.
HGLOBAL GlobalFree(HGLOBAL block);
// Throws the block's memory away, keeping the handle: the next lock fails.
HGLOBAL GlobalDiscard(HGLOBAL block);

// How many blocks exist: lets tests see that every medium was released.
std::size_t GlobalBlocksInUse();
