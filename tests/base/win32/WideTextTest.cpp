#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/win32/WideText.h"

namespace {

using platform::Narrow;
using platform::WidenExactly;
using platform::WidenReplacing;

struct Valid {
    const char* what;
    std::string utf8;
    std::wstring utf16;
};

// Both conversions agree on UTF-8, and Narrow gives it back.
TEST(WideText, RoundTripsUtf8) {
    const Valid cases[] = {
        {"empty", "", L""},
        {"ASCII", "C:\\users\\zelk\\Downloads", L"C:\\users\\zelk\\Downloads"},
        {"accents",
         "T\xC3\xA9l\xC3\xA9"
         "chargements",
         L"T\u00E9l\u00E9chargements"},
        {"CJK", "\xE4\xB8\x8B\xE8\xBD\xBD", L"\x4E0B\x8F7D"},
        {"beyond the BMP", "\xF0\x9F\x93\xA6 package.zip", L"\xD83D\xDCE6 package.zip"},
        {"the last code point", "\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},
        {"U+FFFD itself", "\xEF\xBF\xBD", L"\xFFFD"},
    };
    for (const Valid& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WidenExactly(c.utf8), std::optional<std::wstring>(c.utf16));
        EXPECT_EQ(WidenReplacing(c.utf8), c.utf16);
        EXPECT_EQ(Narrow(c.utf16), c.utf8);
    }
}

struct Invalid {
    const char* what;
    std::string utf8;
    std::wstring replaced;
};

// A name that the system would read as another name is refused; text that is only
// shown keeps what is valid around U+FFFD.
TEST(WideText, TextThatIsNotUtf8) {
    const Invalid cases[] = {
        {"a byte no UTF-8 has", "C:\\a\xFF.txt", L"C:\\a\xFFFD.txt"},
        {"a lone continuation byte", "a\x80z", L"a\xFFFDz"},
        {"cut short at the end", "ab\xE4\xB8", L"ab\xFFFD"},
        {"a lead byte with ASCII after it", "\xC3z", L"\xFFFDz"},
        {"a code point past U+10FFFF", "x\xF5\x80\x80\x80", L"x\xFFFD\xFFFD\xFFFD\xFFFD"},
    };
    for (const Invalid& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(WidenExactly(c.utf8));
        EXPECT_EQ(WidenReplacing(c.utf8), c.replaced);
    }
}

// Forms that decode to some character but are not UTF-8: an overlong "/" could slip
// past a check for separators, an encoded surrogate pairs with nothing.
TEST(WideText, RefusesDisguisedCharacters) {
    const std::string texts[] = {
        "\xC0\xAF",      // overlong "/"
        "\xE0\x80\xAF",  // overlong "/", three bytes
        "\xED\xA0\x80",  // the surrogate U+D800, encoded
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(WidenExactly(text)) << testing::PrintToString(text);
        const std::wstring shown = WidenReplacing(text);
        EXPECT_EQ(shown.find(L'/'), std::wstring::npos);
        EXPECT_NE(shown.find(L'\xFFFD'), std::wstring::npos) << testing::PrintToString(text);
    }
}

// At a NUL the system stops reading: a name with one inside would name another file.
TEST(WideText, NulInside) {
    const std::string text("C:\\windows\0.txt", 15);
    EXPECT_FALSE(WidenExactly(text));
    EXPECT_EQ(WidenReplacing(text), std::wstring(L"C:\\windows\0.txt", 15));
    EXPECT_EQ(Narrow(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST(WideText, LoneSurrogateFromTheSystemBecomesReplacement) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"a\xD800z", "a\xEF\xBF\xBDz"},                // a high one alone
        {L"a\xDC00", "a\xEF\xBF\xBD"},                  // a low one alone
        {L"\xDCE6\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a pair the wrong way round
    };
    for (const auto& [wide, utf8] : cases) {
        EXPECT_EQ(Narrow(wide), utf8) << testing::PrintToString(utf8);
    }
}

}  // namespace
