#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A count of bytes as HTTP writes it (a Content-Length, the bounds and total of a
// Content-Range) and as a part file keeps its total: a decimal integer from 0 to the
// largest signed 64-bit value, digits only. Anything else (empty, signed, hex, spaces
// inside, too large) is no count.
std::optional<std::int64_t> ParseByteCount(std::string_view text);
