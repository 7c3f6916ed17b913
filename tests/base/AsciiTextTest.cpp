// Letter case and blanks of protocol names: ASCII rules whatever the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/base/AsciiText.h"
#include "platform/ole/ClipboardFormats.h"
#include "platform/wininet/HttpResponseHeaders.h"

using namespace platform;

TEST(AsciiText, LowersExactlyTheLettersAToZ) {
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const auto letter = upper.find(c);
        const char expected = letter == std::string::npos ? c : lower[letter];
        EXPECT_EQ(AsciiLower(c), expected) << "byte " << byte;
    }
}

TEST(AsciiText, ComparesIgnoringOnlyAsciiCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", "", true},
             {"Content-Length", "cONTENT-lENGTH", true},
             {"UniformResourceLocator", "uniformresourcelocator", true},
             {"abc", "abcd", false},
             {"", "a", false},
             // The neighbours of A-Z and a-z differ by the same bit as the letters.
             {"@", "`", false},
             {"[", "{", false},
             {"^", "~", false},
             // Latin-1 and UTF-8 capitals, and Turkish dotless i, are not ASCII.
             {"\xC4", "\xE4", false},
             {"\xC3\x84", "\xC3\xA4", false},
             {"I", "\xC4\xB1", false},
             {"\xC4\xB0", "i", false},
         }) {
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(AsciiText, FindsPrefixesAndPartsIgnoringAsciiCase) {
    struct Case {
        std::string_view text, part;
        bool startsWith, contains;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"HTTPS://host", "https://", true, true},
             {"Https", "https://", false, false},
             {"FILE:///tmp", "file:", true, true},
             {"www.Http://host", "http://", false, true},
             {"http:/", "http://", false, false},
             {"\xC3\x84x", "\xC3\xA4", false, false},
             {"text", "", true, true},
             {"", "", true, true},
             {"", "a", false, false},
         }) {
        EXPECT_EQ(StartsWithIgnoreAsciiCase(c.text, c.part), c.startsWith)
            << c.text << " / " << c.part;
        EXPECT_EQ(ContainsIgnoreAsciiCase(c.text, c.part), c.contains) << c.text << " / " << c.part;
    }
}

TEST(AsciiText, TrimsOnlyTheGivenBlanks) {
    struct Case {
        std::string_view text, blanks, trimmed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {" \t\r\nvalue with  inner space\n\r\t ", AsciiBlanks, "value with  inner space"},
             {" \t\r\n", AsciiBlanks, ""},
             {"", AsciiBlanks, ""},
             {"x", AsciiBlanks, "x"},
             // Vertical tab, form feed and no-break space are content, unlike for isspace.
             {"\v\fx\f\v", AsciiBlanks, "\v\fx\f\v"},
             {"\xA0x\xC2\xA0", AsciiBlanks, "\xA0x\xC2\xA0"},
             {" \t name \t ", " ", "\t name \t"},
         }) {
        EXPECT_EQ(TrimAscii(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
    }
}

// In Turkish the capital of 'i' is 'İ' and 'I' lowers to 'ı', so <cctype> folding
// would split names that differ only in the case of an I.
TEST(AsciiText, NamesMatchUnderATurkishLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8") && !std::setlocale(LC_ALL, "tr_TR.ISO-8859-9")) {
        GTEST_SKIP() << "no Turkish locale installed";
    }
    const UINT format = RegisterClipboardFormatA("Zelk Locale Info");
    const UINT upper = RegisterClipboardFormatA("ZELK LOCALE INFO");
    const UINT lower = RegisterClipboardFormatA("zelk locale info");

    HttpResponseHeaders headers;
    headers.AddLine("HTTP/1.1 200 OK");
    headers.AddLine("LAST-MODIFIED: yesterday");
    const std::string* lastModified = headers.Find("Last-Modified");

    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(upper, format);
    EXPECT_EQ(lower, format);
    ASSERT_NE(lastModified, nullptr);
    EXPECT_EQ(*lastModified, "yesterday");
}
