#include "httpreader/ContentRange.h"

#include "httpreader/ByteCount.h"

namespace {

// Splits `text` at the first `separator`: the part before it, or null when it is missing.
std::optional<std::string_view> TakeUntil(std::string_view& text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view before = text.substr(0, at);
    text.remove_prefix(at + 1);
    return before;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view text) {
    constexpr std::string_view Unit = "bytes ";
    if (!text.starts_with(Unit)) {
        return std::nullopt;
    }
    text.remove_prefix(Unit.size());
    const auto first = TakeUntil(text, '-');
    const auto last = first ? TakeUntil(text, '/') : std::nullopt;
    if (!last) {
        return std::nullopt;
    }
    // The three numbers read as lengths do: digits only, within 64 bits.
    const auto firstByte = ParseByteCount(*first);
    const auto lastByte = ParseByteCount(*last);
    const auto total = ParseByteCount(text);
    if (!firstByte || !lastByte || !total || *firstByte > *lastByte || *lastByte >= *total) {
        return std::nullopt;
    }
    return ContentRange{*firstByte, *lastByte, *total};
}
