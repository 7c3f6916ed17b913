/*
 * Reads a whole string as a non-negative decimal int64 through std::from_chars, or returns null.
 */
#include "httpreader/ByteCount.h"

#include <charconv>

std::optional<std::int64_t> ParseByteCount(std::string_view text) {
    // from_chars would take a leading minus sign, so the first-character check refuses it.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}
