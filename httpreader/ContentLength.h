#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of a Content-Length header: a decimal integer from 0 to the largest signed
// 64-bit value, digits only. Anything else (empty, signed, hex, spaces inside, too
// large) is no length.
std::optional<std::int64_t> ParseContentLength(std::string_view text);
