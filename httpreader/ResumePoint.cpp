#include "httpreader/ResumePoint.h"

#include <sys/stat.h>

#include <algorithm>

#include "httpreader/ContentLength.h"

bool IsUsableValidator(std::string_view validator) {
    constexpr std::size_t Longest = 1024;
    const bool printable = std::ranges::all_of(validator, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F;
    });
    return !validator.empty() && validator.size() <= Longest && printable &&
           !validator.starts_with("W/");
}

std::optional<ResumePoint> FindResumePoint(const std::string& partName, const std::string& url) {
    struct stat status {};
    if (::lstat(partName.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size == 0) {
        return std::nullopt;
    }
    const auto origin = ReadFileAttribute(partName, PartAttribute::OriginUrl);
    const auto validator = ReadFileAttribute(partName, PartAttribute::Validator);
    const auto totalText = ReadFileAttribute(partName, PartAttribute::Total);
    if (!origin || *origin != url || !validator || !IsUsableValidator(*validator) || !totalText) {
        return std::nullopt;
    }
    const auto total = ParseContentLength(*totalText);
    if (!total || status.st_size >= *total) {
        return std::nullopt;
    }
    return ResumePoint{status.st_size, *total, *validator};
}

std::string RangeRequestHeaders(const ResumePoint& point) {
    return "Range: bytes=" + std::to_string(point.Offset) + "-\r\nIf-Range: " + point.Validator +
           "\r\n";
}

bool ContinuesAt(const ResumePoint& point, const std::optional<ContentRange>& range,
                 const std::optional<std::int64_t>& length) {
    return range && length && range->First == point.Offset && range->Last == point.Total - 1 &&
           range->Total == point.Total && *length == point.Total - point.Offset;
}

void MarkPart(OutputFile& part, const std::string& url, const ResumePoint& point) {
    if (!part.SetAttribute(PartAttribute::OriginUrl, url)) {
        return;
    }
    if (IsUsableValidator(point.Validator)) {
        part.SetAttribute(PartAttribute::Validator, point.Validator);
        part.SetAttribute(PartAttribute::Total, std::to_string(point.Total));
    }
}

void UnmarkPart(OutputFile& part) {
    part.RemoveAttribute(PartAttribute::Validator);
    part.RemoveAttribute(PartAttribute::Total);
}
