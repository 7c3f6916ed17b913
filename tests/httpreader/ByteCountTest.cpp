/*
 * Tests two header parsers by tables of cases, each run under a trace of its text: ParseByteCount
 * gives an optional signed 64-bit count, and ParseContentRange gives First, Last and Total or
 * nothing.
 */
#include <gtest/gtest.h>

#include "httpreader/ByteCount.h"
#include "httpreader/ContentRange.h"

TEST(ByteCount, AcceptsOnlyDecimalDigitsUpToTheLargestSigned64BitValue) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // 9223372036854775807 is the largest signed 64-bit value, so one more fails; leading zeros
    // pass, while any sign, space, hex prefix or letter fails.
    const Case cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"007", 7},
        {"2147483648", 2147483648},
        {"10737418240", 10737418240},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"0x10", std::nullopt},
        {"12 34", std::nullopt},
        {" 12", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseByteCount(c.text), c.value);
    }
}

TEST(ContentRange, TakesOnlyASatisfiedByteRangeOfAKnownTotal) {
    struct Case {
        const char* text;
        bool valid;
        // These stay zero in the refused cases, which give only text and valid.
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t total = 0;
    };
    // Only lowercase "bytes first-last/total" with First ≤ Last < Total passes, so "bytes 7-7/8"
    // is the last byte alone.
    const Case cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"bytes 5368709120-10737418239/10737418240", true, 5368709120, 10737418239, 10737418240},
        {"bytes 7-7/8", true, 7, 7, 8},
        {"bytes 0-99/*", false},     // total unknown
        {"bytes */100", false},      // the form of a range not satisfied
        {"bytes 10-5/100", false},   // ends before it starts
        {"bytes 0-100/100", false},  // past the end
        {"bytes 0-99/100 ", false},
        {"bytes -5-99/100", false},
        {"items 0-99/100", false},
        {"Bytes 0-99/100", false},
        {"bytes 0-99", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto range = ParseContentRange(c.text);
        // ASSERT ends the whole table at the first mismatch, since the fields would then mean
        // nothing.
        ASSERT_EQ(range.has_value(), c.valid);
        if (range) {
            EXPECT_EQ(range->First, c.first);
            EXPECT_EQ(range->Last, c.last);
            EXPECT_EQ(range->Total, c.total);
        }
    }
}
