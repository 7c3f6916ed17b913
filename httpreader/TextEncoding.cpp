/*
 * Decodes and encodes UTF-8 one character at a time, converting UTF-8 or ISO-8859-1 bytes into
 * checked UTF-8, cutting text at character boundaries and decoding percent escapes. IsUtf8 walks a
 * text through NextUtf8Char, and Latin1ToUtf8 builds its result through AppendUtf8.
 */
#include "httpreader/TextEncoding.h"

#include "platform/base/AsciiText.h"

namespace encoding {

// Expects a non-empty text. An invalid sequence gives U+FFFD with the count of bytes before the
// offending one, so that byte is examined again as a new lead. Example: E2 82 41 gives length 2.
// C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9, length 2.
Utf8Char NextUtf8Char(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t trailing = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : low;    // no overlong forms
        high = lead == 0xED ? 0x9F : high;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;  // nothing past U+10FFFF
    } else {
        return {0xFFFD, 1, false};
    }
    for (std::size_t i = 1; i <= trailing; ++i) {
        if (i >= text.size()) {
            return {0xFFFD, i, false};
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < low || c > high) {
            return {0xFFFD, i, false};
        }
        // The narrowed bounds apply only to the first trailing byte; later ones take any
        // continuation byte.
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (c & 0x3F);
    }
    return {value, trailing + 1, true};
}

// Steps back over continuation bytes (10xxxxxx) to the lead of the last character; the text must
// not be empty.
std::size_t LastCharStart(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = NextUtf8Char(text.substr(i));
        if (!c.valid) {
            return false;
        }
        i += c.length;
    }
    return true;
}

// Writes the shortest form for the code point; 0xE9, for example, becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each byte is the code point of the same value, so bytes from 0x80 up take two bytes each.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        AppendUtf8(out, static_cast<unsigned char>(b));
    }
    return out;
}

// Never splits a character: for "a" C3 A9 with maxBytes 2, the byte at index 2 continues a
// character, so "a" is returned.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Only these two charset names are known, in any letter case; any other, or UTF-8 bytes that are
// not valid, give nullopt.
std::optional<std::string> CharsetToUtf8(std::string_view charset, std::string_view bytes) {
    if (platform::EqualsIgnoreAsciiCase(charset, "UTF-8")) {
        return IsUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    }
    if (platform::EqualsIgnoreAsciiCase(charset, "ISO-8859-1")) {
        return Latin1ToUtf8(bytes);
    }
    return std::nullopt;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsAsciiDigit(c)) {
        return c - '0';
    }
    const char lower = platform::AsciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// A "%" without two hex digits after it fails a strict decode, while a lenient one keeps it as it
// stands, so "%4G" stays "%4G". Decoded bytes are not checked as UTF-8.
std::optional<std::string> PercentDecode(std::string_view text, bool strict) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
            if (strict) {
                return std::nullopt;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace encoding
