/*
 * Checks ParseContentLength on a table of texts: only plain decimal digits parse, leading zeros
 * allowed, up to 2147483647; one past that, signs, hex, inner or leading spaces, letters and empty
 * text all give no value.
 */
#include <gtest/gtest.h>

#include "httpreader/ContentLength.h"

TEST(ContentLength, AcceptsOnlyDecimalDigitsUpToTheLargestSigned32BitValue) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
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
        EXPECT_EQ(ParseContentLength(c.text), c.value);
    }
}
