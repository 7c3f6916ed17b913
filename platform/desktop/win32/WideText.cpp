/*
 * Converts between UTF-8 and UTF-16 for Windows calls; each direction measures the output with a
 * first call and fills it with a second.
 */
#include "platform/desktop/win32/WideText.h"

#include <windows.h>

namespace desktop {

std::optional<std::wstring> Widen(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Handled before the system call, which fails on empty input and would otherwise read as
    // invalid text.
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail, giving a length of 0 and so no result.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace desktop
