/*
 * Hands out registered clipboard format numbers from one process-wide table under a mutex: the
 * n-th distinct name gets 0xC000 plus n, and ClipboardFormatName maps a number back to its name.
 * Lookup is a linear case-insensitive scan, so the spelling registered first is the one kept.
 */
#include "platform/ole/ClipboardFormats.h"

#include <mutex>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/ole/qt/ClipboardFormats.h"

namespace {

constexpr UINT FirstRegistered = 0xC000;
constexpr UINT LastRegistered = 0xFFFF;

struct FormatTable {
    std::mutex mutex;
    std::vector<std::string> names;  // index + FirstRegistered is the number
};

FormatTable& Formats() {
    static FormatTable table;
    return table;
}

}  // namespace

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) {
        return 0;
    }
    const std::string wanted(name);
    FormatTable& table = Formats();
    std::lock_guard lock(table.mutex);
    for (std::size_t i = 0; i < table.names.size(); ++i) {
        if (platform::EqualsIgnoreAsciiCase(table.names[i], wanted)) {
            return FirstRegistered + static_cast<UINT>(i);
        }
    }
    // Room for 0x4000 names; once 0x4000 are taken, 0xC000 + 0x4000 exceeds 0xFFFF and 0 is
    // returned.
    if (FirstRegistered + table.names.size() > LastRegistered) {
        return 0;
    }
    table.names.push_back(wanted);
    return FirstRegistered + static_cast<UINT>(table.names.size() - 1);
}

std::string ClipboardFormatName(UINT format) {
    FormatTable& table = Formats();
    std::lock_guard lock(table.mutex);
    // The first test keeps the unsigned subtraction from wrapping; numbers not yet given out give
    // an empty name.
    if (format < FirstRegistered || format - FirstRegistered >= table.names.size()) {
        return {};
    }
    return table.names[format - FirstRegistered];
}
