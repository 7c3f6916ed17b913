#include "platform/ole/ClipboardFormats.h"

#include <iterator>

std::string ClipboardFormatName(UINT format) {
    // The predefined formats have no name; GetClipboardFormatName answers 0 for them.
    wchar_t name[256];
    const int length = GetClipboardFormatNameW(format, name, static_cast<int>(std::size(name)));
    if (length <= 0) {
        return {};
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, length, text.data(), bytes, nullptr, nullptr);
    return text;
}
