// Number pictures, the refusing divisions and the error box's message rule.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"

using namespace vcl;

namespace {

// Sets the separators for one test and puts the host's back afterwards.
class SeparatorsFor {
public:
    // The whole of FormatSettings is copied before the two separators change, so the destructor
    // can put every field back, not just these two, even when an expectation fails partway through
    // the test.
    SeparatorsFor(std::string decimal, std::string thousand) : saved_(FormatSettings) {
        FormatSettings.DecimalSeparator = std::move(decimal);
        FormatSettings.ThousandSeparator = std::move(thousand);
    }
    // Because the settings are restored by assignment in the destructor, a guard declared at the
    // top of a test keeps its separators in force for the test's whole body.
    ~SeparatorsFor() { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

// One row of a picture table: the format, the value, and the exact text FormatFloat must return
// for that pair.
struct FormatCase {
    const char* format;
    double value;
    const char* expected;
};

}  // namespace

// With '#' digits, a value that rounds to zero at three places shows no digits at all. So
// 0.0004999 and -0.0001 give only the quoted " %" tail, with no minus sign. 0.0005 rounds up to
// ".001", and 99.9996 carries over to "100".
TEST(FormatFloat, PercentPicture) {
    const SeparatorsFor dot(".", ",");
    const FormatCase cases[] = {
        {"#.###\" %\"", 45.5, "45.5 %"},
        {"#.###\" %\"", 100, "100 %"},
        {"#.###\" %\"", 33.33333, "33.333 %"},
        {"#.###\" %\"", 0.25, ".25 %"},
        {"#.###\" %\"", 0.0004999, " %"},
        {"#.###\" %\"", 0.0005, ".001 %"},
        {"#.###\" %\"", 0, " %"},
        {"#.###\" %\"", 150, "150 %"},
        {"#.###\" %\"", 99.9996, "100 %"},
        {"#.###\" %\"", 25, "25 %"},
        {"#.###\" %\"", 2.675, "2.675 %"},
        {"#.###\" %\"", 1.0005, "1.001 %"},
        {"#.###\" %\"", -12.5, "-12.5 %"},
        {"#.###\" %\"", -0.0001, " %"},
        {"#.###\" %\"", 1e10, "10000000000 %"},
    };
    for (const FormatCase& c : cases) {
        // The picture and value go into the failure message, so a failing row can be found in the
        // table.
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " of " << c.value;
    }
}

// A picture with semicolons has a positive section, then a negative section (shown without its own
// minus), then a zero section. -2.25 rounds away from zero to "(2.3)". Infinity and NaN do not
// follow the picture at all.
TEST(FormatFloat, OtherPictures) {
    const SeparatorsFor dot(".", ",");
    const FormatCase cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"0.00", 0.5, "0.50"},
        {"000", 7, "007"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0.0", 999.96, "1,000.0"},
        {"'Total: '0", 42, "Total: 42"},
        {"0.0;(0.0)", -2.25, "(2.3)"},
        {"0.0;(0.0);\"nothing\"", 0, "nothing"},
        {"#", 0.4, ""},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"0.00", std::numeric_limits<double>::infinity(), "INF"},
        {"0.00", -std::numeric_limits<double>::infinity(), "-INF"},
        {"0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " of " << c.value;
    }
}

TEST(FormatFloat, FollowsTheLocaleSeparators) {
    const SeparatorsFor comma(",", ".");
    EXPECT_EQ(FormatFloat("#.###\" %\"", 45.5), "45,5 %");
    EXPECT_EQ(FormatFloat("#.###\" %\"", 0.25), ",25 %");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
}

// 10 << 30 is 10737418240, which only fits in 64 bits; divided by 1 << 20 = 1048576 it gives
// 10240. The int64 minimum divided by -1 has no int64 result and throws. A floating 0/0 throws
// EInvalidOp rather than EZeroDivide.
TEST(Division, RefusesZeroDivisorsInsteadOfUndefinedResults) {
    EXPECT_EQ(Div(80000, 20000), 4);
    EXPECT_EQ(Div(-7, 2), -3);  // truncates toward zero
    EXPECT_THROW(Div(5, 0), EDivByZero);
    EXPECT_EQ(Div(std::int64_t{10} << 30, 1 << 20), 10240);  // sizes past 2 GiB
    EXPECT_THROW(Div(std::numeric_limits<std::int64_t>::min(), -1), EIntOverflow);
    EXPECT_DOUBLE_EQ(FloatDiv(512, 2048), 0.25);
    EXPECT_THROW(FloatDiv(512, 0), EZeroDivide);
    EXPECT_THROW(FloatDiv(0, 0), EInvalidOp);
}

// A full stop is added only when the last byte sorts after '.'. Letters, digits, '/' and a
// trailing multibyte character get one. ',', a space and '.' itself do not, and an empty message
// stays empty.
TEST(ErrorBox, MessageGetsAFullStopWhenItsLastCharacterSortsAfterIt) {
    const struct {
        const char* thrown;
        const char* shown;
    } cases[] = {
        {"Failed to Register Edit1", "Failed to Register Edit1."},
        {"Already said.", "Already said."},
        {"Ends in a comma,", "Ends in a comma,"},  // ',' sorts before '.'
        {"Ends in a digit 7", "Ends in a digit 7."},
        {"Ends in a space ", "Ends in a space "},
        {"Ends in a slash/", "Ends in a slash/."},
        {"", ""},
        {"Ends in UTF-8 \xC3\xA9", "Ends in UTF-8 \xC3\xA9."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            TApplication::ExceptionMessage(std::make_exception_ptr(std::runtime_error(c.thrown))),
            c.shown);
    }
    // An exception that is not a std::exception has no text to read, so the box shows a fixed
    // message.
    EXPECT_EQ(TApplication::ExceptionMessage(std::make_exception_ptr(42)), "Unknown exception.");
}
