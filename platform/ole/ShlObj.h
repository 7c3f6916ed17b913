#pragma once

// The layouts of the shell's drag formats: the file list (CF_HDROP) and the file
// group descriptors that name dragged contents.

#include <cstddef>

#include "platform/ole/OleApi.h"

// A file group descriptor: an item count, then one descriptor per item, the last
// MAX_PATH characters of which are the item's file name: 332 bytes in the ANSI form,
// 592 in the wide one.
inline constexpr std::size_t FILEGROUPDESCRIPTOR_COUNT_SIZE = 4;
inline constexpr std::size_t FILEDESCRIPTORA_SIZE = 332;
inline constexpr std::size_t FILEDESCRIPTORW_SIZE = 592;
inline constexpr std::size_t FILEDESCRIPTORA_NAME_OFFSET = 72;
inline constexpr std::size_t FILEDESCRIPTORW_NAME_OFFSET = 72;
static_assert(FILEDESCRIPTORA_NAME_OFFSET + MAX_PATH == FILEDESCRIPTORA_SIZE);
static_assert(FILEDESCRIPTORW_NAME_OFFSET + 2 * MAX_PATH == FILEDESCRIPTORW_SIZE);
