#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A Content-Range header of a partial response, "bytes First-Last/Total": the bytes
// First to Last, both included, of a representation of Total bytes.
struct ContentRange {
    std::int64_t First = 0;
    std::int64_t Last = 0;
    std::int64_t Total = 0;
};

// Null for anything but a satisfied byte range with a known total, First <= Last < Total
// (an unknown total "*" and the unsatisfied form "bytes */Total" included).
std::optional<ContentRange> ParseContentRange(std::string_view text);
