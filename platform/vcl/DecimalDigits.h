#pragma once

namespace vcl {

// A positive finite value to fifteen significant digits, rounded to nearest with ties
// to even, as "%.14e" prints them: value ≈ 0.digits × 10^exponent, digits[0] not
// zero. The progress handler formats a figure this way at every report, so the
// common magnitudes take exact integer arithmetic instead of a general conversion.
struct DecimalDigits {
    static constexpr int Count = 15;
    char digits[Count];
    int exponent;
};

DecimalDigits SignificantDigits(double value);

}  // namespace vcl
