#include "platform/vcl/DecimalDigits.h"

#include <charconv>

namespace vcl {

DecimalDigits SignificantDigits(double value) {
    // "d.dddddddddddddde±x", exact and independent of the locale.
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

}  // namespace vcl
