#include "platform/ole/LinkText.h"

#include "platform/base/AsciiText.h"
#include "platform/vcl/SysUtils.h"

namespace {

enum class Encoding { EightBit, Utf16LittleEndian, Utf16BigEndian };

// Firefox and Chromium on X11 write the moz types as UTF-16 in the machine's order
// without a byte-order mark, Chromium on Wayland as 8-bit text. A byte-order mark
// decides; else the NUL bytes inside the text (trailing ones aside) do. UTF-16 gives
// every ASCII character a NUL high byte, at odd offsets in little-endian order and at
// even ones in big-endian order; 8-bit text has none.
Encoding Sniff(std::string_view bytes, std::size_t& start) {
    start = 0;
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE) {
            start = 2;
            return Encoding::Utf16LittleEndian;
        }
        if (first == 0xFE && second == 0xFF) {
            start = 2;
            return Encoding::Utf16BigEndian;
        }
    }
    const std::size_t last = bytes.find_last_not_of('\0');
    const std::size_t end = last == std::string_view::npos ? 0 : last + 1;
    std::size_t atOdd = 0;
    std::size_t atEven = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (bytes[i] == '\0') {
            ++(i % 2 ? atOdd : atEven);
        }
    }
    if (atOdd > atEven) {
        return Encoding::Utf16LittleEndian;
    }
    return atEven > atOdd ? Encoding::Utf16BigEndian : Encoding::EightBit;
}

}  // namespace

LinkText FirstTwoLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::size_t end = text.find('\n');
    LinkText lines{std::string(platform::TrimAscii(text.substr(0, end))), {}};
    if (end != std::string_view::npos) {
        const std::string_view rest = text.substr(end + 1);
        lines.title = platform::TrimAscii(rest.substr(0, rest.find('\n')));
    }
    return lines;
}

std::string MozText(std::string_view bytes) {
    std::size_t start = 0;
    const Encoding encoding = Sniff(bytes, start);
    if (encoding == Encoding::EightBit) {
        return std::string(bytes);
    }
    const bool little = encoding == Encoding::Utf16LittleEndian;
    std::u16string units;
    int lineEnds = 0;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const auto high = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        const auto unit = static_cast<char16_t>(high << 8 | low);
        if (unit == u'\0' || (unit == u'\n' && ++lineEnds == 2)) {
            break;
        }
        units += unit;
    }
    return vcl::Utf16ToUtf8(units);
}
