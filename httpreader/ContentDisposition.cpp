/*
 * Extracts a download file name from a Content-Disposition header value. ParseParameters splits
 * the value into lower-cased parameters. ContentDispositionFileName sorts them into filename,
 * filename* and numbered continuations, refuses repeats, and tries the decodings in order: the RFC
 * 8187 extended value, then the joined continuations, then the plain value as encoded words or raw
 * bytes. The first one that decodes to a name still non-empty after its directory part is cut
 * wins, and every result is turned into UTF-8 through the encoding helpers.
 */
#include "httpreader/ContentDisposition.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "httpreader/TextEncoding.h"
#include "platform/base/AsciiText.h"

namespace {

constexpr std::string_view HeaderBlanks = " \t\r\n";

// Raw header bytes: UTF-8 when they are, else taken for ISO-8859-1, as browsers do.
std::string RawToUtf8(std::string_view bytes) {
    return encoding::IsUtf8(bytes) ? std::string(bytes) : encoding::Latin1ToUtf8(bytes);
}

// RFC 8187 ext-value: charset'language'percent-encoded.
std::optional<std::string> DecodeExtValue(std::string_view value) {
    // Two apostrophes are required: "UTF-8''a%20b" gives the charset UTF-8, an empty language that
    // is never used, and the bytes "a b".
    const auto charsetEnd = value.find('\'');
    if (charsetEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const auto languageEnd = value.find('\'', charsetEnd + 1);
    if (languageEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // A failed percent decoding or charset conversion makes this candidate null, so the caller
    // moves on to the next one.
    const auto bytes = encoding::PercentDecode(value.substr(languageEnd + 1), /*strict=*/true);
    if (!bytes) {
        return std::nullopt;
    }
    return encoding::CharsetToUtf8(value.substr(0, charsetEnd), *bytes);
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    // Padding is stripped, not checked, so any number of trailing '=' is accepted.
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // A single leftover character carries 6 bits, less than a byte, so it cannot be valid; two or
    // three leftover characters give one or two bytes.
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
        // Bits gather six at a time, and a byte comes out whenever eight are ready: "TQ" gives 12
        // bits, the byte 'M', and 4 bits that are never used.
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
        // In this encoding '_' stands for a space.
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            // Both hex digits must exist: "=41" gives 'A', while "=4" at the end fails the whole
            // word.
            const int high = i + 2 < text.size() ? encoding::HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? encoding::HexDigit(text[i + 2]) : -1;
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
    // Anything not opening with "=?" is taken for no encoded word, and the caller falls back to
    // the raw bytes.
    if (!text.starts_with("=?")) {
        return std::nullopt;
    }
    std::string out;
    while (!text.empty()) {
        if (!text.starts_with("=?")) {
            return std::nullopt;
        }
        const auto charsetEnd = text.find('?', 2);
        // The form is =?charset?X?payload?=, so after the charset's closing '?' there must be one
        // coding letter and then another '?'.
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
        const char coding = platform::AsciiLower(text[charsetEnd + 1]);
        const auto payload = text.substr(charsetEnd + 3, payloadEnd - charsetEnd - 3);
        // Only B and Q codings, in either case, are known; any other letter fails the whole value.
        const auto bytes = coding == 'b'   ? DecodeBase64(payload)
                           : coding == 'q' ? DecodeQuotedPrintable(payload)
                                           : std::nullopt;
        if (!bytes) {
            return std::nullopt;
        }
        const auto decoded = encoding::CharsetToUtf8(charset, *bytes);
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
    return encoding::IsAsciiLetter(c) || encoding::IsAsciiDigit(c) ||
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
    // The lambdas below all move the one cursor i through the header.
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
    // Moves i to the next ';' or to the end, which drops the parameter being read.
    const auto skipParameter = [&] { i = std::min(header.find(';', i), header.size()); };

    skipBlanks();
    // The disposition type must be a token followed only by blanks or a ';', as in "attachment;
    // filename=a.txt".
    if (readToken().empty()) {
        return std::nullopt;
    }
    skipBlanks();
    if (i < header.size() && header[i] != ';') {
        return std::nullopt;
    }

    std::vector<Parameter> parameters;
    while (i < header.size()) {
        // At the top of each pass i always points at a ';', because every path through the loop
        // leaves it at one or at the end.
        ++i;  // the ';'
        skipBlanks();
        Parameter parameter;
        for (const char c : readToken()) {
            parameter.name += platform::AsciiLower(c);
        }
        skipBlanks();
        // A parameter with no name or no '=', as in "; foo;", is skipped.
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
                // A backslash keeps the next character whatever it is, so \" puts a quote into the
                // value.
                if (c == '\\' && i < header.size()) {
                    parameter.value += header[i++];
                } else {
                    parameter.value += c;
                }
            }
            // An unclosed quote ends parsing, and the parameters read before it are still
            // returned.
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
            // An unquoted value that holds a quote is dropped.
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
    // Without segment 0 there is nothing to start a join from.
    if (segments.find(0) == segments.end()) {
        return std::nullopt;
    }
    std::string bytes;
    std::string_view charset;
    // Joining stops at the first missing index, so with segments 0, 1 and 3 only 0 and 1 are used.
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
            // If no apostrophe was found, charsetEnd + 1 wraps to 0; the search still runs, and
            // the npos check below refuses the value.
            const auto languageEnd = text.find('\'', charsetEnd + 1);
            if (charsetEnd == std::string_view::npos || languageEnd == std::string_view::npos) {
                return std::nullopt;
            }
            charset = text.substr(0, charsetEnd);
            text.remove_prefix(languageEnd + 1);
        }
        const auto decoded = encoding::PercentDecode(text, /*strict=*/true);
        // An empty charset in segment 0, as in "''abc", is refused as well.
        if (!decoded || charset.empty()) {
            return std::nullopt;
        }
        bytes += *decoded;
    }
    // A charset is set only when segment 0 is encoded; then plain segments after it are converted
    // through that charset too, and otherwise all bytes count as raw header bytes.
    return charset.empty() ? RawToUtf8(bytes) : encoding::CharsetToUtf8(charset, bytes);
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
    // The rules allow one to three digits with no leading zero: filename*0 and filename*12* pass,
    // while filename*01 and filename*1000 fail.
    if (name.empty() || name.size() > 3 || (name.size() > 1 && name[0] == '0')) {
        return std::nullopt;
    }
    int index = 0;
    for (const char c : name) {
        if (!encoding::IsAsciiDigit(c)) {
            return std::nullopt;
        }
        index = index * 10 + (c - '0');
    }
    return index;
}

std::string DropPath(std::string name) {
    // Both kinds of slash are cut, so "dir\a.txt" and "../a.txt" both become "a.txt".
    const auto last = name.find_last_of("/\\");
    return last == std::string::npos ? name : name.substr(last + 1);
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
            // A second filename or filename* means no name is returned at all.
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
            // A repeated continuation index also means no name is returned.
            if (!segments.emplace(*index, Segment{parameter.value, encoded, parameter.quoted})
                     .second) {
                return std::nullopt;
            }
        }
    }

    std::vector<std::optional<std::string>> candidates;
    // A quoted filename* is no valid ext-value and is left out.
    if (extended && !extended->quoted) {
        candidates.push_back(DecodeExtValue(extended->value));
    }
    if (!segments.empty()) {
        candidates.push_back(JoinContinuations(segments));
    }
    if (plain) {
        auto decoded = DecodeEncodedWords(plain->value);
        // A plain value that does not decode as encoded words is kept as raw bytes turned into
        // UTF-8.
        candidates.push_back(decoded ? std::move(decoded) : RawToUtf8(plain->value));
    }
    for (auto& candidate : candidates) {
        if (candidate) {
            std::string name = DropPath(std::move(*candidate));
            // A candidate left empty once its path is cut, such as "dir/", gives way to the next
            // one.
            if (!name.empty()) {
                return name;
            }
        }
    }
    return std::nullopt;
}
