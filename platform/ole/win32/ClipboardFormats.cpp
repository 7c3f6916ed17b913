#include "platform/ole/ClipboardFormats.h"

#include <iterator>
#include <string_view>

#include "platform/base/win32/WideText.h"

std::string ClipboardFormatName(UINT format) {
    // The predefined formats have no name; GetClipboardFormatName answers 0 for them.
    wchar_t name[256];
    const int length = GetClipboardFormatNameW(format, name, static_cast<int>(std::size(name)));
    if (length <= 0) {
        return {};
    }
    return platform::Narrow(std::wstring_view(name, static_cast<std::size_t>(length)));
}
