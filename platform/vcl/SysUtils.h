#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vcl {

// The host's folder separator.
inline constexpr char PathDelim = static_cast<char>(std::filesystem::path::preferred_separator);

// The root of the class library's exceptions; Message is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// An operation the object refuses in its current state, such as a range that
// would end below its start.
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// Integer division by zero.
class EDivByZero : public Exception {
    using Exception::Exception;
};

// An integer result that does not fit its type.
class EIntOverflow : public Exception {
    using Exception::Exception;
};

// Floating-point division of a non-zero value by zero.
class EZeroDivide : public Exception {
    using Exception::Exception;
};

// Floating-point division of zero by zero.
class EInvalidOp : public Exception {
    using Exception::Exception;
};

// Number formatting that follows the user's locale. The application object reads the
// host's settings when it starts; code may change them afterwards.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
};
extern TFormatSettings FormatSettings;

std::string IntToStr(std::int64_t value);

// Integer division truncating toward zero, refusing a zero divisor instead of
// leaving it undefined.
std::int64_t Div(std::int64_t dividend, std::int64_t divisor);

// Floating-point division that refuses a zero divisor instead of giving an infinity
// or a NaN.
double FloatDiv(double dividend, double divisor);

// Formats `value` by a picture such as `#,##0.00` or `#.###" %"`:
// - `0` is a digit always shown, `#` a digit shown only when significant;
// - the first `.` places the decimal separator, which appears only when fraction
//   digits follow it; a `,` among the integer placeholders groups thousands;
// - text in double or single quotes, and any other character, is copied as it is;
// - up to three sections separated by `;` format positive, negative and zero values;
//   without a negative section a negative value gets a leading minus.
// The value is taken to 15 significant digits and rounded half away from zero.
std::string FormatFloat(std::string_view format, double value);

bool DirectoryExists(const std::string& path);

// The program's arguments: ParamStr(0) is its path, ParamStr(1) to ParamStr(ParamCount())
// the arguments after it, "" past them. They are read from the application object, so
// they are there once it exists, and without the toolkit's own options, which it takes.
int ParamCount();
std::string ParamStr(int index);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace vcl
