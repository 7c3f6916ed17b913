// The download's file name from any Content-Disposition value and URL: whatever a
// server sends, the name can be created in the target folder and nowhere else, is no
// dot file and no launcher, and stays so once numbered.
// Input: the header value, a NUL, the URL; without a NUL, no header and all of it the URL.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "httpreader/DownloadName.h"

namespace {

// Valid UTF-8 with no control character (C0, DEL, C1); the decoding is the standard
// one, written independently of the library's.
bool IsUtf8WithoutControls(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (b & 0x3F);
        }
        constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool EndsWithDesktop(std::string_view name) {
    constexpr std::string_view Desktop = ".desktop";
    if (name.size() < Desktop.size()) {
        return false;
    }
    name.remove_prefix(name.size() - Desktop.size());
    for (std::size_t i = 0; i < Desktop.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
        if (c != Desktop[i]) {
            return false;
        }
    }
    return true;
}

void CheckSafe(const std::string& name) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.size() <= 255);
    FUZZ_CHECK(name.front() != '.');
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos);
    FUZZ_CHECK(IsUtf8WithoutControls(name));
    FUZZ_CHECK(!EndsWithDesktop(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    std::optional<std::string_view> header;
    std::string_view url = input;
    if (nul != std::string_view::npos) {
        header = input.substr(0, nul);
        url = input.substr(nul + 1);
    }

    if (header) {
        if (const auto name = ContentDispositionFileName(*header)) {
            FUZZ_CHECK(!name->empty());
            FUZZ_CHECK(name->find_first_of("/\\") == std::string::npos);
        }
    }
    if (url.find('%') == std::string_view::npos) {
        FUZZ_CHECK(UrlFileName(url).find_first_of("/\\") == std::string::npos);
    }

    const std::string name = DownloadFileName(header, url);
    CheckSafe(name);
    FUZZ_CHECK(SafeFileName(name) == name);
    // Each width of number up to 1000.
    for (const int n : {1, 9, 10, 99, 100, 999, 1000}) {
        CheckSafe(NumberedFileName(name, n));
    }

    const std::string safe = SafeFileName(input);
    CheckSafe(safe);
    FUZZ_CHECK(SafeFileName(safe) == safe);
    return 0;
}
