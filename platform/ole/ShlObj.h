#pragma once

// The layouts of the shell's drag formats: the file list (CF_HDROP) and the file
// group descriptor that names dragged contents.

#include <cstddef>
#include <cstdint>

#include "platform/base/WinTypes.h"

// A CF_HDROP block starts with this header; the names follow at pFiles, each ended
// by a NUL, the list ended by one more NUL. fWide says whether they are UTF-16.
struct DROPFILES {
    DWORD pFiles;
    POINTL pt;
    std::int32_t fNC;  // 32-bit booleans, as the format has them
    std::int32_t fWide;
};
static_assert(sizeof(DROPFILES) == 20);
static_assert(offsetof(DROPFILES, fWide) == 16);

// The ANSI file group descriptor: an item count, then one 332-byte descriptor per
// item, the last 260 bytes of which are the item's file name.
inline constexpr std::size_t FILEGROUPDESCRIPTOR_COUNT_SIZE = 4;
inline constexpr std::size_t FILEDESCRIPTORA_SIZE = 332;
inline constexpr std::size_t FILEDESCRIPTORA_NAME_OFFSET = 72;
inline constexpr std::size_t MAX_PATH = 260;

inline constexpr const char* CFSTR_FILECONTENTS = "FileContents";
inline constexpr const char* CFSTR_FILEDESCRIPTORA = "FileGroupDescriptor";
inline constexpr const char* CFSTR_SHELLIDLIST = "Shell IDList Array";
inline constexpr const char* CFSTR_PREFERREDDROPEFFECT = "Preferred DropEffect";
inline constexpr const char* CFSTR_INETURLA = "UniformResourceLocator";
inline constexpr const char* CFSTR_FILENAMEMAPA = "FileNameMap";
inline constexpr const char* CFSTR_FILENAMEMAPW = "FileNameMapW";
