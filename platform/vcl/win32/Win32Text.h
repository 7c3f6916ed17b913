#pragma once

// Text at the system calls: the class library holds UTF-8, the W calls take UTF-16.
// What the controls show may be any text, so invalid UTF-8 is shown as U+FFFD.

#include <string>

#include "platform/base/WinTypes.h"
#include "platform/base/win32/WideText.h"

namespace vcl {

// A window's whole text.
inline std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace vcl
