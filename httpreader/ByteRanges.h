#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A set of bytes of one file, as sorted, disjoint ranges that do not touch: what of a
// part is on disk, or what is still to come.
class ByteRanges {
public:
    // The bytes from Begin up to, not including, End.
    struct Range {
        std::int64_t Begin = 0;
        std::int64_t End = 0;
        std::int64_t Size() const { return End - Begin; }
        bool operator==(const Range&) const = default;
    };

    ByteRanges() = default;
    explicit ByteRanges(std::vector<Range> ranges);

    void Add(std::int64_t begin, std::int64_t end);
    void Remove(std::int64_t begin, std::int64_t end);
    std::int64_t Size() const;
    bool Empty() const { return ranges_.empty(); }
    const std::vector<Range>& Ranges() const { return ranges_; }
    // The bytes of a file of `total` bytes that are not in the set.
    ByteRanges Gaps(std::int64_t total) const;

    // "first-last,first-last" with both bytes included, as HTTP writes a range; "" when
    // empty. The form a part keeps its map in.
    std::string Text() const;
    // The set that Text wrote for a file of `total` bytes. Null for anything else:
    // ranges out of order, touching or past the end, or not numbers.
    static std::optional<ByteRanges> Parse(std::string_view text, std::int64_t total);

    bool operator==(const ByteRanges&) const = default;

private:
    std::vector<Range> ranges_;
};
