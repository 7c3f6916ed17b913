/*
 * Splits the request header text on CR LF and accepts it only when every line is a token name, a
 * colon and a value with no control characters.
 */
#include "platform/wininet/RequestHeaders.h"

#include <algorithm>

namespace {

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Accepts tab and every byte from space up except DEL, bytes from 0x80 included; CR and LF fail.
bool IsValueChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

bool IsHeaderLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    return std::ranges::all_of(line.substr(0, colon), IsTokenChar) &&
           std::ranges::all_of(line.substr(colon + 1), IsValueChar);
}

}  // namespace

std::optional<std::vector<std::string>> ParseRequestHeaders(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!IsHeaderLine(line)) {
            return std::nullopt;
        }
        lines.emplace_back(line);
        // A final CR LF empties the text and ends the loop. An empty line, as in "A: b\r\n\r\n",
        // fails, and empty input gives an empty list.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    return lines;
}
