#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "httpreader/ContentRange.h"

// A request for the bytes First to Last (both included) of the version Validator of a
// file of Total bytes.
struct RangeAsked {
    std::int64_t First = 0;
    std::int64_t Last = 0;
    std::int64_t Total = 0;
    std::string Validator;
};

// The request header lines that ask for exactly those bytes of that version only.
std::string RangeAskedHeaders(const RangeAsked& asked);

// What an answer to a ranged request is.
enum class RangeAnswer {
    Fits,           // 206, exactly the bytes asked for, of the same version
    Changed,        // another version: the file changed on the server
    NotTheRange,    // any other answer of the same version (a 200, another range or total)
    Unsatisfiable,  // 416
    Busy,           // 429 or 503: the server takes no more connections now
    Failed,         // any other status
};

// Judges an answer from its status, its validator (empty when it named none), its
// Content-Range and its Content-Length. Only a Fits answer may be written at an offset.
RangeAnswer JudgeRangeAnswer(const RangeAsked& asked, int status, const std::string& validator,
                             const std::optional<ContentRange>& range,
                             const std::optional<std::int64_t>& length);
