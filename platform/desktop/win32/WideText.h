#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// UTF-8 text as the W calls take it. None for text that is not UTF-8 or that holds a
// NUL: the system would read either as some other name than the one given.
std::optional<std::wstring> Widen(std::string_view text);

// UTF-16 from the system as UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace desktop
