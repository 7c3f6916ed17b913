#pragma once

// The byte-level text work that naming a download needs: reading and writing UTF-8,
// ISO-8859-1 and percent escapes. What to make of invalid input is the caller's choice.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

struct Utf8Char {
    char32_t value;      // U+FFFD for an invalid sequence
    std::size_t length;  // bytes taken; for an invalid sequence, its maximal valid prefix
    bool valid;
};

// The first character of non-empty text. Overlong forms, surrogates and code points past
// U+10FFFF are invalid.
Utf8Char NextUtf8Char(std::string_view text);

// The start of the last character of non-empty valid UTF-8.
std::size_t LastCharStart(std::string_view text);

bool IsUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t c);

std::string Latin1ToUtf8(std::string_view bytes);

// The longest prefix of at most maxBytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// Bytes in a charset that a header names, as UTF-8; null for another charset or bytes
// that are not what the charset says.
std::optional<std::string> CharsetToUtf8(std::string_view charset, std::string_view bytes);

// Whatever the C locale: protocol text is ASCII.
bool IsAsciiLetter(char c);
bool IsAsciiDigit(char c);

// The value of a hex digit in either case, or -1.
int HexDigit(char c);

// Percent-decodes; an escape without two hex digits is kept as written, or fails the
// whole text when strict.
std::optional<std::string> PercentDecode(std::string_view text, bool strict);

}  // namespace encoding
