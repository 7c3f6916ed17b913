#pragma once

#include <string>

namespace platform::files::win32 {

// UTF-8 to the UTF-16 of the W calls and back; invalid UTF-8 becomes U+FFFD.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

}  // namespace platform::files::win32
