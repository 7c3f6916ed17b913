#include "httpreader/DownloadName.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "platform/base/AsciiText.h"

namespace {

constexpr std::size_t MaxFileNameBytes = 255;
// A longer tail after the last dot is no extension worth keeping when a name is cut.
constexpr std::size_t MaxExtensionBytes = 32;
constexpr std::string_view HeaderBlanks = " \t\r\n";

struct Utf8Char {
    char32_t value;
    std::size_t length;  // bytes taken; for an invalid sequence, its maximal valid prefix
    bool valid;
};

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
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (c & 0x3F);
    }
    return {value, trailing + 1, true};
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

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        AppendUtf8(out, static_cast<unsigned char>(b));
    }
    return out;
}

// The longest prefix of at most maxBytes that ends on a character boundary.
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

// Percent-decodes; an escape without two hex digits is kept as written, or fails the
// whole text when strict.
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

// Bytes in a charset that a header names, as UTF-8; null for another charset or bytes
// that are not what the charset says.
std::optional<std::string> CharsetToUtf8(std::string_view charset, std::string_view bytes) {
    if (platform::EqualsIgnoreAsciiCase(charset, "UTF-8")) {
        return IsUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    }
    if (platform::EqualsIgnoreAsciiCase(charset, "ISO-8859-1")) {
        return Latin1ToUtf8(bytes);
    }
    return std::nullopt;
}

// Raw header bytes: UTF-8 when they are, else taken for ISO-8859-1, as browsers do.
std::string RawToUtf8(std::string_view bytes) {
    return IsUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(bytes);
}

// RFC 8187 ext-value: charset'language'percent-encoded.
std::optional<std::string> DecodeExtValue(std::string_view value) {
    const auto charsetEnd = value.find('\'');
    if (charsetEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const auto languageEnd = value.find('\'', charsetEnd + 1);
    if (languageEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const auto bytes = PercentDecode(value.substr(languageEnd + 1), /*strict=*/true);
    if (!bytes) {
        return std::nullopt;
    }
    return CharsetToUtf8(value.substr(0, charsetEnd), *bytes);
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        } else {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::optional<std::string> DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Some servers send a mail-style name, "=?UTF-8?B?...?=", which both major browsers
// decode. Only a value made of such words alone, as a whole, is taken for one.
std::optional<std::string> DecodeEncodedWords(std::string_view text) {
    text = platform::TrimAscii(text, HeaderBlanks);
    if (!text.starts_with("=?")) {
        return std::nullopt;
    }
    std::string out;
    while (!text.empty()) {
        if (!text.starts_with("=?")) {
            return std::nullopt;
        }
        const auto charsetEnd = text.find('?', 2);
        if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() ||
            text[charsetEnd + 2] != '?') {
            return std::nullopt;
        }
        const auto payloadEnd = text.find('?', charsetEnd + 3);
        if (payloadEnd == std::string_view::npos || payloadEnd + 1 >= text.size() ||
            text[payloadEnd + 1] != '=') {
            return std::nullopt;
        }
        std::string_view charset = text.substr(2, charsetEnd - 2);
        charset = charset.substr(0, charset.find('*'));  // RFC 2231 language
        const char encoding = platform::AsciiLower(text[charsetEnd + 1]);
        const auto payload = text.substr(charsetEnd + 3, payloadEnd - charsetEnd - 3);
        const auto bytes = encoding == 'b'   ? DecodeBase64(payload)
                           : encoding == 'q' ? DecodeQuotedPrintable(payload)
                                             : std::nullopt;
        if (!bytes) {
            return std::nullopt;
        }
        const auto decoded = CharsetToUtf8(charset, *bytes);
        if (!decoded) {
            return std::nullopt;
        }
        out += *decoded;
        // White space between two encoded words does not belong to the text.
        text = platform::TrimAscii(text.substr(payloadEnd + 2), HeaderBlanks);
    }
    return out;
}

bool IsTokenChar(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

struct Parameter {
    std::string name;  // in lower case
    std::string value;
    bool quoted = false;
};

// The parameters after the disposition type; null when the value does not start with a
// type. A malformed parameter is skipped, as Firefox does.
std::optional<std::vector<Parameter>> ParseParameters(std::string_view header) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < header.size() && HeaderBlanks.find(header[i]) != std::string_view::npos) {
            ++i;
        }
    };
    const auto readToken = [&] {
        const std::size_t start = i;
        while (i < header.size() && IsTokenChar(header[i])) {
            ++i;
        }
        return header.substr(start, i - start);
    };
    const auto skipParameter = [&] { i = std::min(header.find(';', i), header.size()); };

    skipBlanks();
    if (readToken().empty()) {
        return std::nullopt;
    }
    skipBlanks();
    if (i < header.size() && header[i] != ';') {
        return std::nullopt;
    }

    std::vector<Parameter> parameters;
    while (i < header.size()) {
        ++i;  // the ';'
        skipBlanks();
        Parameter parameter;
        for (const char c : readToken()) {
            parameter.name += platform::AsciiLower(c);
        }
        skipBlanks();
        if (parameter.name.empty() || i >= header.size() || header[i] != '=') {
            skipParameter();
            continue;
        }
        ++i;
        skipBlanks();
        if (i < header.size() && header[i] == '"') {
            parameter.quoted = true;
            bool closed = false;
            for (++i; i < header.size();) {
                const char c = header[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < header.size()) {
                    parameter.value += header[i++];
                } else {
                    parameter.value += c;
                }
            }
            if (!closed) {
                break;
            }
            skipBlanks();
            if (i < header.size() && header[i] != ';') {
                skipParameter();  // text after the closing quote
                continue;
            }
        } else {
            const std::size_t start = i;
            skipParameter();
            parameter.value = platform::TrimAscii(header.substr(start, i - start), HeaderBlanks);
            if (parameter.value.find('"') != std::string::npos) {
                continue;
            }
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

struct Segment {
    std::string value;
    bool encoded = false;
    bool quoted = false;
};

// RFC 2231 continuations, filename*0, filename*1, ..., joined from 0 up to the first gap.
std::optional<std::string> JoinContinuations(const std::map<int, Segment>& segments) {
    if (segments.find(0) == segments.end()) {
        return std::nullopt;
    }
    std::string bytes;
    std::string_view charset;
    for (int index = 0;; ++index) {
        const auto found = segments.find(index);
        if (found == segments.end()) {
            break;
        }
        const Segment& segment = found->second;
        if (!segment.encoded) {
            bytes += segment.value;
            continue;
        }
        // Only the first segment names the charset the encoded ones are in.
        if (segment.quoted || (index > 0 && charset.empty())) {
            return std::nullopt;
        }
        std::string_view text = segment.value;
        if (index == 0) {
            const auto charsetEnd = text.find('\'');
            const auto languageEnd = text.find('\'', charsetEnd + 1);
            if (charsetEnd == std::string_view::npos || languageEnd == std::string_view::npos) {
                return std::nullopt;
            }
            charset = text.substr(0, charsetEnd);
            text.remove_prefix(languageEnd + 1);
        }
        const auto decoded = PercentDecode(text, /*strict=*/true);
        if (!decoded || charset.empty()) {
            return std::nullopt;
        }
        bytes += *decoded;
    }
    return charset.empty() ? RawToUtf8(bytes) : CharsetToUtf8(charset, bytes);
}

// "filename*" followed by a segment number, without leading zeros, and maybe a '*'.
std::optional<int> ContinuationIndex(std::string_view name, bool& encoded) {
    constexpr std::string_view Prefix = "filename*";
    if (!name.starts_with(Prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(Prefix.size());
    encoded = name.ends_with('*');
    if (encoded) {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > 3 || (name.size() > 1 && name[0] == '0')) {
        return std::nullopt;
    }
    int index = 0;
    for (const char c : name) {
        if (!IsAsciiDigit(c)) {
            return std::nullopt;
        }
        index = index * 10 + (c - '0');
    }
    return index;
}

std::string DropPath(std::string name) {
    const auto last = name.find_last_of("/\\");
    return last == std::string::npos ? name : name.substr(last + 1);
}

bool IsWhiteSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool IsTrimmed(char32_t c) {
    return c == '.' || IsWhiteSpace(c);
}

// Besides the separators and controls: marks that reorder how a name is shown, with
// which "invoice\u202Efdp.exe" passes for "invoiceexe.pdf".
bool IsReplaced(char32_t c) {
    return c == '/' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
           c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The start of the last character of non-empty valid UTF-8.
std::size_t LastCharStart(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty()) {
        const std::size_t start = LastCharStart(text);
        if (!IsTrimmed(NextUtf8Char(text.substr(start)).value)) {
            break;
        }
        text = text.substr(0, start);
    }
    return text;
}

bool EndsWithDesktop(std::string_view name) {
    constexpr std::string_view Desktop = ".desktop";
    return name.size() >= Desktop.size() &&
           platform::EqualsIgnoreAsciiCase(name.substr(name.size() - Desktop.size()), Desktop);
}

// Where the extension starts, or the size when there is none. A compressed tar archive
// has a double one, as Chromium counts it; so has a defused launcher, so that a cut
// keeps it whole.
std::size_t ExtensionStart(std::string_view name) {
    for (const std::string_view doubled :
         {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".desktop.download"}) {
        if (name.size() > doubled.size() &&
            platform::EqualsIgnoreAsciiCase(name.substr(name.size() - doubled.size()), doubled)) {
            return name.size() - doubled.size();
        }
    }
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > MaxExtensionBytes) {
        return name.size();
    }
    return dot;
}

std::string FitName(std::string_view name) {
    if (name.size() <= MaxFileNameBytes) {
        return std::string(name);
    }
    const std::size_t dot = ExtensionStart(name);
    const std::string_view extension = name.substr(dot);
    if (extension.empty()) {
        return std::string(TrimEnd(CutUtf8(name, MaxFileNameBytes)));
    }
    return std::string(CutUtf8(name.substr(0, dot), MaxFileNameBytes - extension.size())) +
           std::string(extension);
}

// SafeFileName without the default: empty when nothing is left.
std::string SafeOrEmpty(std::string_view name) {
    std::u32string chars;
    for (std::size_t i = 0; i < name.size();) {
        const Utf8Char c = NextUtf8Char(name.substr(i));
        chars += c.value;  // U+FFFD for what is not UTF-8
        i += c.length;
    }
    std::size_t first = 0;
    std::size_t last = chars.size();
    while (first < last && IsTrimmed(chars[first])) {
        ++first;
    }
    while (last > first && IsTrimmed(chars[last - 1])) {
        --last;
    }
    std::string safe;
    for (std::size_t i = first; i < last; ++i) {
        AppendUtf8(safe, IsReplaced(chars[i]) ? U'_' : chars[i]);
    }
    if (safe.empty()) {
        return safe;
    }
    // A cut can bare a ".desktop" inside a long name; the second round keeps ".download".
    for (;;) {
        safe = FitName(safe);
        if (!EndsWithDesktop(safe)) {
            return safe;
        }
        safe += ".download";
    }
}

bool IsScheme(std::string_view text) {
    if (text.empty() || !IsAsciiLetter(text[0])) {
        return false;
    }
    for (const char c : text) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> ContentDispositionFileName(std::string_view header) {
    const auto parameters = ParseParameters(header);
    if (!parameters) {
        return std::nullopt;
    }
    const Parameter* plain = nullptr;
    const Parameter* extended = nullptr;
    std::map<int, Segment> segments;
    for (const Parameter& parameter : *parameters) {
        bool encoded = false;
        if (parameter.name == "filename") {
            if (plain) {
                return std::nullopt;
            }
            plain = &parameter;
        } else if (parameter.name == "filename*") {
            if (extended) {
                return std::nullopt;
            }
            extended = &parameter;
        } else if (const auto index = ContinuationIndex(parameter.name, encoded)) {
            if (!segments.emplace(*index, Segment{parameter.value, encoded, parameter.quoted})
                     .second) {
                return std::nullopt;
            }
        }
    }

    std::vector<std::optional<std::string>> candidates;
    if (extended && !extended->quoted) {
        candidates.push_back(DecodeExtValue(extended->value));
    }
    if (!segments.empty()) {
        candidates.push_back(JoinContinuations(segments));
    }
    if (plain) {
        auto decoded = DecodeEncodedWords(plain->value);
        candidates.push_back(decoded ? std::move(decoded) : RawToUtf8(plain->value));
    }
    for (auto& candidate : candidates) {
        if (candidate) {
            std::string name = DropPath(std::move(*candidate));
            if (!name.empty()) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::string UrlFileName(std::string_view url) {
    // What the URL parser strips before it starts.
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') {
        url.remove_prefix(1);
    }
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= ' ') {
        url.remove_suffix(1);
    }
    url = url.substr(0, url.find('#'));
    url = url.substr(0, url.find('?'));
    std::size_t authority = 0;
    const auto schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos && IsScheme(url.substr(0, schemeEnd))) {
        authority = schemeEnd + 3;
    }
    const auto path = url.find_first_of("/\\", authority);
    if (path == std::string_view::npos) {
        return {};
    }
    const auto segment = url.substr(url.find_last_of("/\\") + 1);
    return *PercentDecode(segment, /*strict=*/false);
}

std::string SafeFileName(std::string_view name) {
    std::string safe = SafeOrEmpty(name);
    return safe.empty() ? std::string(DefaultFileName) : safe;
}

std::string DownloadFileName(std::optional<std::string_view> contentDisposition,
                             std::string_view url) {
    if (contentDisposition) {
        if (const auto name = ContentDispositionFileName(*contentDisposition)) {
            // A header name with nothing usable left gives way to the URL's, as in Chromium.
            std::string safe = SafeOrEmpty(*name);
            if (!safe.empty()) {
                return safe;
            }
        }
    }
    return SafeFileName(UrlFileName(url));
}

std::string NumberedFileName(std::string_view name, int n) {
    const std::string number = " (" + std::to_string(n) + ")";
    const std::size_t dot = ExtensionStart(name);
    const std::string_view extension = name.substr(dot);
    const std::size_t room =
        MaxFileNameBytes - std::min(MaxFileNameBytes, number.size() + extension.size());
    return std::string(CutUtf8(name.substr(0, dot), room)) + number + std::string(extension);
}
