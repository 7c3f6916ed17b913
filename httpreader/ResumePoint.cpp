/*
 * Helpers for resuming a part file: which validators may go in If-Range, the header lines that ask
 * for the rest from an offset, and a check that a partial response carries exactly that rest.
 */
#include "httpreader/ResumePoint.h"

#include <algorithm>

bool IsUsableValidator(std::string_view validator) {
    constexpr std::size_t Longest = 1024;
    const bool printable = std::ranges::all_of(validator, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F;
    });
    return !validator.empty() && validator.size() <= Longest && printable &&
           !validator.starts_with("W/");
}

std::string RangeRequestHeaders(const ResumePoint& point) {
    return "Range: bytes=" + std::to_string(point.Offset) + "-\r\nIf-Range: " + point.Validator +
           "\r\n";
}

bool ContinuesAt(const ResumePoint& point, const std::optional<ContentRange>& range,
                 const std::optional<std::int64_t>& length) {
    // For example, Offset 400 and Total 1000 need a range of 400-999/1000 and a length of 600; a
    // missing header fails.
    return range && length && range->First == point.Offset && range->Last == point.Total - 1 &&
           range->Total == point.Total && *length == point.Total - point.Offset;
}
