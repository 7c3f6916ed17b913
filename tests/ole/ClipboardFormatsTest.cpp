// Registered clipboard formats: one number per name, whatever its letter case.
#include <gtest/gtest.h>

#include <set>

#include "platform/ole/ClipboardFormats.h"

TEST(RegisterClipboardFormatA, GivesOneNumberPerNameInAnyCase) {
    const UINT url = RegisterClipboardFormatA("UniformResourceLocator");
    EXPECT_GE(url, 0xC000u);
    EXPECT_LE(url, 0xFFFFu);
    EXPECT_EQ(RegisterClipboardFormatA("uniformresourcelocator"), url);
    EXPECT_EQ(RegisterClipboardFormatA("UNIFORMRESOURCELOCATOR"), url);
    // The name stays as first registered.
    EXPECT_EQ(ClipboardFormatName(url), "UniformResourceLocator");
}

TEST(RegisterClipboardFormatA, GivesDifferentNamesDifferentNumbers) {
    std::set<UINT> numbers;
    for (const char* name : {"FileContents", "FileGroupDescriptor", "Shell IDList Array",
                             "Preferred DropEffect", "FileNameMap", "FileNameMapW"}) {
        const UINT number = RegisterClipboardFormatA(name);
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_EQ(ClipboardFormatName(number), name);
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), 6u);
}

TEST(RegisterClipboardFormatA, RefusesAnEmptyName) {
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
    // Neither predefined nor unregistered numbers have a registered name.
    EXPECT_EQ(ClipboardFormatName(CF_TEXT), "");
    EXPECT_EQ(ClipboardFormatName(0xFFFF), "");
}
