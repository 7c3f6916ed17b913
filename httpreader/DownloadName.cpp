#include "httpreader/DownloadName.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "httpreader/TextEncoding.h"
#include "platform/base/AsciiText.h"
#include "platform/files/Paths.h"

namespace {

constexpr std::size_t MaxFileNameBytes = 255;
// A longer tail after the last dot is no extension worth keeping when a name is cut.
constexpr std::size_t MaxExtensionBytes = 32;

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

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty()) {
        const std::size_t start = encoding::LastCharStart(text);
        if (!IsTrimmed(encoding::NextUtf8Char(text.substr(start)).value)) {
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
        return std::string(TrimEnd(encoding::CutUtf8(name, MaxFileNameBytes)));
    }
    return std::string(
               encoding::CutUtf8(name.substr(0, dot), MaxFileNameBytes - extension.size())) +
           std::string(extension);
}

// SafeFileName without the default: empty when nothing is left.
std::string SafeOrEmpty(std::string_view name) {
    std::u32string chars;
    for (std::size_t i = 0; i < name.size();) {
        const encoding::Utf8Char c = encoding::NextUtf8Char(name.substr(i));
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
        encoding::AppendUtf8(safe, IsReplaced(chars[i]) ? U'_' : chars[i]);
    }
    // What the host's file system itself refuses in a name (Windows' own rules).
    safe = platform::files::MakeNameSafeForHost(std::move(safe));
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
    if (text.empty() || !encoding::IsAsciiLetter(text[0])) {
        return false;
    }
    for (const char c : text) {
        if (!encoding::IsAsciiLetter(c) && !encoding::IsAsciiDigit(c) && c != '+' && c != '-' &&
            c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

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
    return *encoding::PercentDecode(segment, /*strict=*/false);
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
    return std::string(encoding::CutUtf8(name.substr(0, dot), room)) + number +
           std::string(extension);
}
