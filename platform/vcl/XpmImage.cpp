/*
 * Parses an XPM array held in memory into 0xAARRGGBB pixels. The header line gives the width, the
 * height, the palette size and the characters per pixel. The palette lines that follow build a map
 * from each pixel's character code to a colour, which ColourValue and HexColour work out from its
 * "c" value. The remaining lines are then looked up in that map column by column. Any failed check
 * returns an empty XpmImage, never a partly filled one.
 */
#include "platform/vcl/XpmImage.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vcl {

namespace {

// Pictures here are a few dozen pixels; anything far larger is not one of them.
constexpr int MaxSide = 4096;

std::optional<std::uint32_t> HexColour(std::string_view hex) {
    // Each channel gets a third of the digits, one to four: "#1a2b3c" gives two per channel and
    // "#abc" one, while a length such as 15 (five per channel) or 7 is rejected.
    const std::size_t digits = hex.size() / 3;
    if (hex.empty() || hex.size() % 3 != 0 || digits > 4) {
        return std::nullopt;
    }
    // Starts opaque; the three channels are ORed in below it.
    std::uint32_t colour = 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        unsigned value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = hex[channel * digits + i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // The top eight bits of the channel, whatever its width.
        const unsigned bits = static_cast<unsigned>(digits) * 4;
        // Worked numbers: one digit "a" gives 10 * 0x11 = 0xAA, three digits "abc" give 0xabc >> 4
        // = 0xab, and four digits "abcd" give 0xabcd >> 8 = 0xab.
        const unsigned byte = bits >= 8 ? value >> (bits - 8) : value * 0x11;
        // Red lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
        colour |= (byte & 0xFFu) << (16 - 8 * channel);
    }
    return colour;
}

std::optional<std::uint32_t> ColourValue(const std::string& value) {
    // Alpha zero, so the pixel is fully transparent.
    if (value == "None" || value == "none") {
        return 0u;
    }
    if (!value.empty() && value[0] == '#') {
        return HexColour(std::string_view(value).substr(1));
    }
    if (value == "black") {
        return 0xFF000000u;
    }
    if (value == "white") {
        return 0xFFFFFFFFu;
    }
    // Any other name, such as "red" or "light gray", is unknown and makes the whole read fail.
    return std::nullopt;
}

}  // namespace

XpmImage ReadXpm(const char* const* xpm) {
    if (!xpm || !xpm[0]) {
        return {};
    }
    int width = 0, height = 0, colours = 0, perPixel = 0;
    // At most four characters per pixel keep palette keys short, and the limits on the sides bound
    // the size of the pixel buffer.
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        width <= 0 || height <= 0 || colours <= 0 || perPixel <= 0 || perPixel > 4 ||
        width > MaxSide || height > MaxSide || colours > MaxSide * MaxSide) {
        return {};
    }
    const auto chars = static_cast<std::size_t>(perPixel);
    std::unordered_map<std::string, std::uint32_t> palette;
    for (int i = 1; i <= colours; ++i) {
        const char* line = xpm[i];
        if (!line || std::strlen(line) < chars) {
            return {};
        }
        // The pixel's characters, then pairs of key and value; a value may be several
        // words ("light gray"), up to the next key.
        std::istringstream rest(line + chars);
        std::string word, key, value;
        std::optional<std::uint32_t> colour;
        // A key word ends the value being gathered, so only a finished "c" value is converted; a
        // later "c" on the same line overrides an earlier one.
        while (rest >> word) {
            if (word == "c" || word == "m" || word == "g" || word == "g4" || word == "s") {
                if (key == "c") {
                    colour = ColourValue(value);
                }
                key = word;
                value.clear();
            } else {
                value += value.empty() ? word : " " + word;
            }
        }
        // The last key has no key after it, so its value is ended by the end of the line.
        if (key == "c") {
            colour = ColourValue(value);
        }
        // A line with no "c" key, or with a colour that cannot be read, fails the picture.
        if (!colour) {
            return {};
        }
        // A character code listed twice keeps the colour of its later line.
        palette[std::string(line, chars)] = *colour;
    }
    XpmImage image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const char* line = xpm[1 + colours + row];
        // Checked before the lookups so that every slice lies inside the line; characters past the
        // last column are ignored.
        if (!line || std::strlen(line) < chars * static_cast<std::size_t>(width)) {
            return {};
        }
        for (int column = 0; column < width; ++column) {
            const auto found = palette.find(std::string(line + column * chars, chars));
            if (found == palette.end()) {
                return {};
            }
            image.pixels.push_back(found->second);
        }
    }
    return image;
}

}  // namespace vcl
