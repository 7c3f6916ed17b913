/*
 * Checks SignificantDigits, which yields a value's leading decimal digits and an exponent, against
 * fixed expectations and against the standard library's scientific formatting. Digits renders its
 * result as the digits, a space, "e" and the exponent, and LibraryDigits rebuilds the same text
 * from std::to_chars, so both can be compared as strings. The first test pins ties, carries and
 * extremes; the second sweeps random values of four kinds through the same comparison.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/vcl/DecimalDigits.h"

using vcl::DecimalDigits;
using vcl::SignificantDigits;

namespace {

// The same digits through the library's "%.14e" conversion.
std::string LibraryDigits(double value) {
    // Room for one digit, the point, fourteen digits, "e", a sign and up to three exponent digits,
    // as in 1.79769313486232e+308.
    char text[32];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    int power = 0;
    // The exponent's digits start after its sign at index 17; adding one turns
    // 1.00000000000000e+02 for 100 into e3, since the expected exponent puts the point before the
    // first digit.
    std::from_chars(text + 18, end.ptr, power);
    return std::string(1, text[0]) + std::string(text + 2, 14) + " e" +
           std::to_string((text[17] == '-' ? -power : power) + 1);
}

std::string Digits(double value) {
    const DecimalDigits digits = SignificantDigits(value);
    return std::string(digits.digits, DecimalDigits::Count) + " e" +
           std::to_string(digits.exponent);
}

}  // namespace

TEST(SignificantDigits, KnownValuesTiesAndCarries) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {100, "100000000000000 e3"},
        {45.5, "455000000000000 e2"},
        {0.25, "250000000000000 e0"},
        {0.0004999, "499900000000000 e-3"},
        {2.675, "267500000000000 e1"},  // the double lies below 2.675: still 15 digits
        {1.0 / 3, "333333333333333 e0"},
        {2.0 / 3, "666666666666667 e0"},
        {123456789012344.5, "123456789012344 e15"},  // a tie goes to the even digit
        {123456789012345.5, "123456789012346 e15"},
        {999999999999999.5, "100000000000000 e16"},  // a tie that carries into a new digit
        {99.99999999999999, "100000000000000 e3"},
        {1e15, "100000000000000 e16"},
        {1e-7, "100000000000000 e-6"},
        {std::numeric_limits<double>::max(), "179769313486232 e309"},
        {std::numeric_limits<double>::denorm_min(), "494065645841247 e-323"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Digits(c.value), c.expected) << c.value;
        EXPECT_EQ(Digits(c.value), LibraryDigits(c.value)) << c.value;
    }
}

// Against the library on many values: progress percentages, every magnitude, and
// halves whose sixteenth digit is a tie.
TEST(SignificantDigits, AgreesWithTheLibrarysConversion) {
    // A fixed seed draws the same values on every run, so a failure repeats.
    std::mt19937_64 random(20261215);
    int checked = 0;
    for (int i = 0; i < 300'000; ++i) {
        double value = 0;
        switch (i % 4) {
            case 0: {
                const std::uint64_t total = random() % (std::uint64_t{1} << 40) + 1;
                value = static_cast<double>(random() % total) / static_cast<double>(total) * 100;
                break;
            }
            case 1:
                // Shifting away eleven bits leaves 53, which a double holds exactly, scaled by a
                // power of two over a wide range.
                value = std::ldexp(static_cast<double>(random() >> 11), int(random() % 240) - 160);
                break;
            case 2:
                // Integers below 10^15 plus a half are exact, so the half is a true tie at the
                // sixteenth digit when the integer has fifteen digits.
                value = static_cast<double>(random() % 1'000'000'000'000'000) + 0.5;
                break;
            default:
                value = std::fabs(std::bit_cast<double>(random()));
                break;
        }
        // Zero can come from a zero numerator in the first kind, and infinities and NaNs from
        // random bit patterns, hence the lower bound on checked below.
        if (value == 0 || !std::isfinite(value)) {
            continue;
        }
        ASSERT_EQ(Digits(value), LibraryDigits(value)) << std::hexfloat << value;
        ++checked;
    }
    EXPECT_GT(checked, 290'000);
}
