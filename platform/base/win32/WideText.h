#pragma once

// Text at the W calls: the program holds UTF-8, Windows takes and gives UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The same text in UTF-16, or none where that cannot be: bytes that are not UTF-8
// (overlong forms and encoded surrogates included), or a NUL, at which the system would
// stop reading. For names, which must reach the system as they were given.
std::optional<std::wstring> WidenExactly(std::string_view utf8);

// UTF-16 for text that is only shown or sent on: each invalid sequence becomes U+FFFD.
// A NUL stays in; a call that takes a C string ends the text there.
std::wstring WidenReplacing(std::string_view utf8);

// UTF-16 from the system as UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace platform
