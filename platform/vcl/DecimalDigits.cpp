#include "platform/vcl/DecimalDigits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>

namespace vcl {

namespace {

using Wide = unsigned __int128;

constexpr int MaxScale = 22;  // 10^22 times a 53-bit mantissa still fits in 128 bits

constexpr std::array<Wide, MaxScale + 1> PowersOfTen = [] {
    std::array<Wide, MaxScale + 1> powers{};
    Wide power = 1;
    for (Wide& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

constexpr std::uint64_t Smallest15Digits = 100'000'000'000'000;    // 10^14
constexpr std::uint64_t Smallest16Digits = 1'000'000'000'000'000;  // 10^15

DecimalDigits FromLibrary(double value) {
    // "d.dddddddddddddde±x"
    char text[32];
    const std::to_chars_result end = std::to_chars(
        text, text + sizeof text, value, std::chars_format::scientific, DecimalDigits::Count - 1);
    DecimalDigits result{};
    result.digits[0] = text[0];
    for (int i = 1; i < DecimalDigits::Count; ++i) {
        result.digits[i] = text[i + 1];
    }
    const char* sign = text + DecimalDigits::Count + 2;
    int power = 0;
    std::from_chars(sign + 1, end.ptr, power);
    result.exponent = (*sign == '-' ? -power : power) + 1;
    return result;
}

DecimalDigits FromInteger(std::uint64_t digits, int exponent) {
    DecimalDigits result{};
    for (int i = DecimalDigits::Count - 1; i >= 0; --i) {
        result.digits[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    result.exponent = exponent;
    return result;
}

}  // namespace

DecimalDigits SignificantDigits(double value) {
    // value = mantissa / 2^shift exactly, the mantissa a 53-bit integer; a subnormal
    // value has fewer bits and goes to the library.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biasedExponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const int shift = 1075 - biasedExponent;
    // The power of ten that leaves fifteen digits before the point, to within one:
    // value < 2^(53 - shift), and 78913 / 2^18 is log10(2) closely enough.
    int scale = DecimalDigits::Count - 1 - ((52 - shift) * 78913 >> 18);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (biasedExponent == 0 || shift < 1 || shift > 127 || scale < 0 || scale > MaxScale) {
            break;
        }
        // value × 10^scale, split into its integer part and the rest, both exact.
        const Wide scaled = Wide{mantissa} * PowersOfTen[scale];
        auto digits = static_cast<std::uint64_t>(scaled >> shift);
        if (digits >= Smallest16Digits) {
            --scale;
            continue;
        }
        if (digits < Smallest15Digits) {
            ++scale;
            continue;
        }
        const Wide rest = scaled & ((Wide{1} << shift) - 1);
        const Wide half = Wide{1} << (shift - 1);
        if (rest > half || (rest == half && digits % 2 == 1)) {
            ++digits;
        }
        int exponent = DecimalDigits::Count - scale;
        if (digits == Smallest16Digits) {
            digits = Smallest15Digits;
            ++exponent;
        }
        return FromInteger(digits, exponent);
    }
    return FromLibrary(value);
}

}  // namespace vcl
