#pragma once

// Letter case and blanks of protocol text: header names, URL schemes, clipboard format
// names, file extensions. Only A-Z and a-z fold, whatever the C locale, because <cctype>
// folds by locale (in Turkish 'I' is not the capital of 'i') and such names are ASCII
// by definition. Bytes from 0x80 on stay as they are.

#include <cstddef>
#include <string_view>

namespace platform {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Plain loops: clang 14 rejects libstdc++ 12's ranges algorithms with projections.
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool ContainsIgnoreAsciiCase(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (EqualsIgnoreAsciiCase(text.substr(at, part.size()), part)) {
            return true;
        }
    }
    return false;
}

// What HTTP header values and text/uri-list lines carry around their content.
inline constexpr std::string_view AsciiBlanks = " \t\r\n";

// The text without the leading and trailing bytes found in blanks.
constexpr std::string_view TrimAscii(std::string_view text, std::string_view blanks = AsciiBlanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform
