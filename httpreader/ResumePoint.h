#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "httpreader/ByteRanges.h"
#include "httpreader/ContentRange.h"

// Where a transfer into a part file starts: after the bytes an earlier transfer of the
// same file left there, or at 0.
struct ResumePoint {
    std::int64_t Offset = 0;  // the first byte that the part file lacks
    std::int64_t Total = 0;   // the size of the whole file; negative when unknown
    std::string Validator;    // the server's strong ETag, else its Last-Modified; may be empty
    ByteRanges Done;          // the bytes in the part file
    // The part is filled in ranges and keeps a map of them, rather than its first bytes
    // one after another.
    bool Mapped = false;
};

// The extended attributes that carry a part file's origin and version. The URL keeps
// the name that browsers and file managers use, and stays on the finished file.
// Parts made before the mark Part existed carry Total. A part filled in ranges holds
// the whole file's length, and Ranges names the ranges that are on disk.
namespace PartAttribute {
inline constexpr const char* OriginUrl = "user.xdg.origin.url";
inline constexpr const char* Validator = "user.zelk-downloader.validator";
inline constexpr const char* Total = "user.zelk-downloader.total";
// On every part this program makes, until it is whole.
inline constexpr const char* Part = "user.zelk-downloader.part";
inline constexpr const char* Ranges = "user.zelk-downloader.ranges";
}  // namespace PartAttribute

// A validator that can go back to the server in an If-Range: a strong entity tag or a
// date, printable and short. A weak tag may not be used there.
bool IsUsableValidator(std::string_view validator);

// The request header lines that ask for the rest after `point`, of that version only.
std::string RangeRequestHeaders(const ResumePoint& point);

// Whether a partial response carries exactly the rest after `point`: from its offset to
// the end of a file of the same total.
bool ContinuesAt(const ResumePoint& point, const std::optional<ContentRange>& range,
                 const std::optional<std::int64_t>& length);
