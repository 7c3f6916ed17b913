#pragma once

// Reads a data object the way a drop target does, and decodes the shell's blocks by
// their documented layouts, independently of the code that builds them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ole/ObjIdl.h"

namespace oletest {

// The records EnumFormatEtc lists, in order.
std::vector<FORMATETC> ListedFormats(IDataObject& data);

// "CF_TEXT", "CF_HDROP", or the name a format was registered under.
std::string FormatName(CLIPFORMAT format);
std::vector<std::string> ListedFormatNames(IDataObject& data);

// The bytes of the block GetData gives for the format (asked with no device, content,
// `lindex`, TYMED_HGLOBAL), or nothing when it refuses. The medium is released.
std::optional<std::string> BlockOf(IDataObject& data, CLIPFORMAT format, LONG lindex = -1);
std::optional<std::string> BlockOf(IDataObject& data, const char* formatName, LONG lindex = -1);

// A CF_HDROP block: the header's fields and the names, as UTF-8. `endsAtList` says
// that the block ends right after the NUL that closes the list.
struct DropFilesContent {
    DWORD pFiles = 0;
    bool wide = false;
    std::vector<std::string> names;
    bool endsAtList = false;
};
DropFilesContent ReadDropFilesBlock(const std::string& block);

// An ANSI file group descriptor: its item count and the first item's name.
struct DescriptorContent {
    std::uint32_t count = 0;
    std::string firstName;
    bool nameEndsInBlock = false;  // a NUL closes the name within its 260 bytes
};
DescriptorContent ReadDescriptorBlock(const std::string& block);

}  // namespace oletest
