/*
 * Converts between the program's UTF-8 and the UTF-16 of Windows, calling each conversion twice:
 * once for the length, then to fill a buffer of that length.
 */
#include "platform/base/win32/WideText.h"

#include <windows.h>

#include <limits>

namespace platform {

namespace {

// The calls count in int; no text that this program hands them comes near that.
bool FitsTheCalls(std::size_t size) {
    return size <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

std::optional<std::wstring> Widen(std::string_view utf8, DWORD flags) {
    // Empty text returns at once, because the length call below would give 0 for it, which counts
    // as failure.
    if (utf8.empty()) {
        return std::wstring();
    }
    if (!FitsTheCalls(utf8.size())) {
        return std::nullopt;
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length) != length) {
        return std::nullopt;
    }
    return wide;
}

}  // namespace

std::optional<std::wstring> WidenExactly(std::string_view utf8) {
    // A NUL is refused before any call, and MB_ERR_INVALID_CHARS makes invalid UTF-8 fail rather
    // than be replaced.
    if (utf8.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return Widen(utf8, MB_ERR_INVALID_CHARS);
}

std::wstring WidenReplacing(std::string_view utf8) {
    // Without the flag, invalid bytes become U+FFFD; a failure still gives empty text.
    return Widen(utf8, 0).value_or(std::wstring());
}

std::string Narrow(std::wstring_view utf16) {
    // Every failure gives empty text, which callers cannot tell apart from empty input.
    if (utf16.empty() || !FitsTheCalls(utf16.size())) {
        return {};
    }
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr,
                            nullptr) != length) {
        return {};
    }
    return narrow;
}

}  // namespace platform
