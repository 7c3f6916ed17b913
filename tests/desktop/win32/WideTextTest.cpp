#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/win32/WideText.h"

namespace {

using desktop::Narrow;
using desktop::Widen;

TEST(WideText, RoundTripsUtf8) {
    const std::string texts[] = {
        "",
        "C:\\users\\zelk\\Downloads",
        "T\xC3\xA9l\xC3\xA9"
        "chargements",                   // Téléchargements
        "\xE4\xB8\x8B\xE8\xBD\xBD",      // 下载
        "\xF0\x9F\x93\xA6 package.zip",  // a character beyond the BMP
    };
    for (const std::string& text : texts) {
        const std::optional<std::wstring> wide = Widen(text);
        ASSERT_TRUE(wide) << text;
        EXPECT_EQ(Narrow(*wide), text);
    }
    EXPECT_EQ(*Widen("\xF0\x9F\x93\xA6"), std::wstring(L"\xD83D\xDCE6"));
}

// The system would see another name than the one given: U+FFFD for the bad bytes, or
// the part before the NUL.
TEST(WideText, RefusesWhatIsNotOneName) {
    const std::string texts[] = {
        std::string("C:\\a\xFF.txt"),          // not UTF-8
        std::string("\xC0\xAF"),               // overlong "/"
        std::string("\xED\xA0\x80"),           // a surrogate, encoded
        std::string("C:\\windows\0.txt", 15),  // NUL inside
        std::string("\xE4\xB8"),               // cut short
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(Widen(text)) << testing::PrintToString(text);
    }
}

TEST(WideText, LoneSurrogateFromTheSystemBecomesReplacement) {
    EXPECT_EQ(Narrow(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
}

}  // namespace
