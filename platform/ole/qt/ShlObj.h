#pragma once

// The shell's drag formats: the file list (CF_HDROP) header and the formats' names.
// Names are narrow text here, where the system's text is UTF-8.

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

inline constexpr std::size_t MAX_PATH = 260;

inline constexpr const char* CFSTR_FILECONTENTS = "FileContents";
inline constexpr const char* CFSTR_FILEDESCRIPTORA = "FileGroupDescriptor";
inline constexpr const char* CFSTR_FILEDESCRIPTORW = "FileGroupDescriptorW";
inline constexpr const char* CFSTR_SHELLIDLIST = "Shell IDList Array";
inline constexpr const char* CFSTR_PREFERREDDROPEFFECT = "Preferred DropEffect";
inline constexpr const char* CFSTR_INETURLA = "UniformResourceLocator";
inline constexpr const char* CFSTR_INETURLW = "UniformResourceLocatorW";
inline constexpr const char* CFSTR_FILENAMEMAPA = "FileNameMap";
inline constexpr const char* CFSTR_FILENAMEMAPW = "FileNameMapW";
