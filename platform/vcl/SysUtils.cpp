#include "platform/vcl/SysUtils.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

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

// The magnitude of `value` rounded half away from zero to `fractionDigits` decimals,
// as its integer digits and its fraction digits (all of them, zeros included).
void RoundDecimal(double value, int fractionDigits, std::string& integer, std::string& fraction) {
    std::string digits;
    int exponent = 0;  // value = 0.digits × 10^exponent
    if (value != 0) {
        // "d.dddddddddddddde±x": fifteen significant digits and the exponent. This
        // runs for every progress report, so no printf.
        char buffer[32];
        const std::to_chars_result end = std::to_chars(
            buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
        digits.assign(1, buffer[0]);
        digits.append(buffer + 2, 14);
        int power = 0;
        std::from_chars(buffer + 18, end.ptr, power);
        exponent = (buffer[17] == '-' ? -power : power) + 1;
    }
    const int keep = exponent + fractionDigits;
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == '9'; --i) {
                digits[i] = '0';
            }
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    const auto digitAt = [&](int position) {
        return position >= 0 && position < static_cast<int>(digits.size()) ? digits[position] : '0';
    };
    integer.clear();
    for (int position = 0; position < exponent; ++position) {
        integer += digitAt(position);
    }
    fraction.clear();
    for (int position = exponent; position < exponent + fractionDigits; ++position) {
        fraction += digitAt(position);
    }
}

std::string GroupThousands(const std::string& integer) {
    std::string grouped;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) {
            grouped += FormatSettings.ThousandSeparator;
        }
        grouped += integer[i];
    }
    return grouped;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
    const std::vector<std::string_view> sections = SplitSections(format);
    std::string_view section = sections[0];
    bool minus = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        minus = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        section = sections[2];
    }
    const Picture picture = ParsePicture(section);
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NAN" : value > 0 ? "INF" : "-INF";
    }

    std::string integer;
    std::string fraction;
    RoundDecimal(value, picture.maxFractionDigits, integer, fraction);
    integer.erase(0, integer.find_first_not_of('0'));
    if (static_cast<int>(integer.size()) < picture.minIntegerDigits) {
        integer.insert(0, picture.minIntegerDigits - integer.size(), '0');
    }
    const std::size_t lastKept = fraction.find_last_not_of('0');
    fraction.resize(std::max<std::size_t>(lastKept == std::string::npos ? 0 : lastKept + 1,
                                          picture.minFractionDigits));
    if (integer.find_first_not_of('0') == std::string::npos &&
        fraction.find_first_not_of('0') == std::string::npos) {
        minus = false;  // nothing but zeros is shown: no "-0"
    }
    if (picture.thousands) {
        integer = GroupThousands(integer);
    }

    std::string text = picture.prefix;
    if (minus) {
        text += '-';
    }
    text += integer;
    if (!fraction.empty()) {
        text += FormatSettings.DecimalSeparator + fraction;
    }
    return text + picture.suffix;
}

bool DirectoryExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// QApplication takes out the options it knows from the argv it is given, and its list of
// arguments is that argv's.
int ParamCount() {
    return std::max(0, static_cast<int>(QCoreApplication::arguments().size()) - 1);
}

std::string ParamStr(int index) {
    const QStringList arguments = QCoreApplication::arguments();
    if (index < 0 || index >= arguments.size()) {
        return {};
    }
    return arguments[index].toStdString();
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
