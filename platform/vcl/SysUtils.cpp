#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/vcl/DecimalDigits.h"

namespace vcl {

TFormatSettings FormatSettings;

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::int64_t Div(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        throw EDivByZero("Division by zero");
    }
    if (dividend == std::numeric_limits<std::int64_t>::min() && divisor == -1) {
        throw EIntOverflow("Integer overflow");
    }
    return dividend / divisor;
}

double FloatDiv(double dividend, double divisor) {
    if (divisor == 0) {
        if (dividend == 0 || std::isnan(dividend)) {
            throw EInvalidOp("Invalid floating point operation");
        }
        throw EZeroDivide("Floating point division by zero");
    }
    return dividend / divisor;
}

namespace {

// One section of a number picture, taken apart.
struct Picture {
    std::string prefix;  // text before the first digit placeholder
    std::string suffix;  // text after it
    int minIntegerDigits = 0;
    int minFractionDigits = 0;
    int maxFractionDigits = 0;
    bool thousands = false;
};

// A whole picture: the section for positive values, and those for negative values
// and zero where given and not empty.
struct NumberPicture {
    std::string format;
    Picture positive;
    std::optional<Picture> negative;
    std::optional<Picture> zero;
};

std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

Picture ParsePicture(std::string_view section) {
    Picture picture;
    bool seenPlaceholder = false;
    bool inFraction = false;
    char quote = 0;
    for (const char c : section) {
        std::string& text = seenPlaceholder ? picture.suffix : picture.prefix;
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                text += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            seenPlaceholder = true;
            if (inFraction) {
                ++picture.maxFractionDigits;
                if (c == '0') {
                    picture.minFractionDigits = picture.maxFractionDigits;
                }
            } else if (c == '0') {
                ++picture.minIntegerDigits;
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
            seenPlaceholder = true;
        } else if (c == ',' && !inFraction) {
            picture.thousands = true;
        } else {
            text += c;
        }
    }
    return picture;
}

// The picture last used on this thread is kept taken apart: a progress handler formats
// by the same one at every report. The thread keeps only a pointer to it, for mingw-w64
// frees a thread's thread_local variables before their destructors run; the pictures
// belong to the process, one for each thread that ever formatted.
std::optional<NumberPicture>& ThreadsLastPicture() {
    thread_local std::optional<NumberPicture>* last = nullptr;
    if (!last) {
        static std::mutex mutex;
        static std::vector<std::unique_ptr<std::optional<NumberPicture>>> pictures;
        const std::lock_guard lock(mutex);
        last = pictures.emplace_back(std::make_unique<std::optional<NumberPicture>>()).get();
    }
    return *last;
}

const NumberPicture& ParseNumberPicture(std::string_view format) {
    std::optional<NumberPicture>& last = ThreadsLastPicture();
    if (last && last->format == format) {
        return *last;
    }
    const std::vector<std::string_view> sections = SplitSections(format);
    const auto optionalSection = [&](std::size_t index) -> std::optional<Picture> {
        if (index < sections.size() && !sections[index].empty()) {
            return ParsePicture(sections[index]);
        }
        return std::nullopt;
    };
    last = NumberPicture{std::string(format), ParsePicture(sections[0]), optionalSection(1),
                         optionalSection(2)};
    return *last;
}

// A magnitude rounded half away from zero to some decimals: value = 0.digits × 10^exponent,
// where positions past the digits held are zeros.
struct RoundedDigits {
    char digits[DecimalDigits::Count + 1] = {};
    int count = 0;
    int exponent = 0;

    char At(int position) const {
        return position >= 0 && position < count ? digits[position] : '0';
    }
};

RoundedDigits RoundDecimal(double value, int fractionDigits) {
    RoundedDigits rounded;
    if (value == 0) {
        return rounded;
    }
    const DecimalDigits significant = SignificantDigits(std::fabs(value));
    std::copy_n(significant.digits, DecimalDigits::Count, rounded.digits);
    rounded.count = DecimalDigits::Count;
    rounded.exponent = significant.exponent;

    const int keep = rounded.exponent + fractionDigits;
    if (keep < 0) {
        rounded.count = 0;
    } else if (keep < rounded.count) {
        const bool roundUp = rounded.digits[keep] >= '5';
        rounded.count = keep;
        if (roundUp) {
            int i = keep - 1;
            for (; i >= 0 && rounded.digits[i] == '9'; --i) {
                rounded.digits[i] = '0';
            }
            if (i >= 0) {
                ++rounded.digits[i];
            } else {
                // All nines: one digit more, a one followed by zeros.
                std::copy_backward(rounded.digits, rounded.digits + keep,
                                   rounded.digits + keep + 1);
                rounded.digits[0] = '1';
                ++rounded.count;
                ++rounded.exponent;
            }
        }
    }
    return rounded;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
    const NumberPicture& pictures = ParseNumberPicture(format);
    const Picture* picture = &pictures.positive;
    bool minus = value < 0;
    if (value < 0 && pictures.negative) {
        picture = &*pictures.negative;
        minus = false;
    } else if (value == 0 && pictures.zero) {
        picture = &*pictures.zero;
    }
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    }

    const RoundedDigits rounded = RoundDecimal(value, picture->maxFractionDigits);
    // The integer digits without leading zeros, then as many as the picture asks for.
    int first = 0;
    while (first < rounded.exponent && rounded.At(first) == '0') {
        ++first;
    }
    const int integerDigits = std::max(rounded.exponent - first, picture->minIntegerDigits);
    // The fraction digits without trailing zeros, down to those the picture asks for.
    int fractionDigits = picture->maxFractionDigits;
    while (fractionDigits > picture->minFractionDigits &&
           rounded.At(rounded.exponent + fractionDigits - 1) == '0') {
        --fractionDigits;
    }
    // No digit left after rounding shows nothing but zeros: no "-0". Any digit left
    // shows, the first of them is not a zero.
    if (rounded.count == 0) {
        minus = false;
    }

    std::string text = picture->prefix;
    if (minus) {
        text += '-';
    }
    // Position of the integer digit written, counted from the decimal point.
    for (int fromPoint = integerDigits; fromPoint > 0; --fromPoint) {
        text += rounded.At(rounded.exponent - fromPoint);
        if (picture->thousands && fromPoint > 1 && (fromPoint - 1) % 3 == 0) {
            text += FormatSettings.ThousandSeparator;
        }
    }
    if (fractionDigits > 0) {
        text += FormatSettings.DecimalSeparator;
        for (int position = 0; position < fractionDigits; ++position) {
            text += rounded.At(rounded.exponent + position);
        }
    }
    text += picture->suffix;
    return text;
}

bool DirectoryExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

}  // namespace vcl
