#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/base/win32/WideText.h"
#include "platform/desktop/OpenFile.h"
#include "tests/desktop/win32/ShellFolder.h"

namespace {

// What names nothing on disk, though a careless conversion could make it name something:
// the part before a NUL, or the bytes read in some code page.
TEST(OpenFile, RefusesMissingPaths) {
    const ShellFolder folder;
    folder.Write("here.txt", "here");
    const std::string paths[] = {
        "",
        folder.Child("missing.txt"),
        folder.Child("missing \xC3\xA9\xE4\xB8\x8B.txt"),
        folder.Child("missing\\"),
        folder.Child("here.txt") + std::string("\0.exe", 5),
        folder.Path() + "\\here\xFF.txt",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_FALSE(desktop::OpenWithDefaultApplication(path));
        EXPECT_FALSE(desktop::ShowInFolder(path));
    }
}

// A command script is a file type every Windows opens the same way, by running it: the
// one here leaves a mark, which shows that the shell opened exactly this file, in a
// folder whose name no ANSI code page holds.
TEST(OpenFile, OpensAnExistingFileWithItsApplication) {
    const ShellFolder folder;
    const std::string mark = folder.Child("opened.txt");
    // cmd reads its script in the OEM code page, so the script names the mark by a path
    // of its own folder: %~dp0 is where the script lies.
    const std::string script = folder.Write("open me.cmd", "@echo opened> \"%~dp0opened.txt\"\r\n");
    ASSERT_TRUE(desktop::OpenWithDefaultApplication(script));

    // The script runs in a process of its own: the test waits for its mark, however long
    // a loaded machine takes.
    const std::filesystem::path markPath(platform::WidenExactly(mark).value());
    for (int waited = 0; !std::filesystem::exists(markPath); ++waited) {
        ASSERT_LT(waited, 1200) << "the script left no mark in two minutes";
        Sleep(100);
    }
}

// Without a display Wine's shell answers S_FALSE and shows nothing; with one, Explorer
// comes up. Either way the file was taken.
TEST(OpenFile, ShowsAnExistingFileInItsFolder) {
    const ShellFolder folder;
    EXPECT_TRUE(desktop::ShowInFolder(folder.Write("shown \xC3\xA9.txt", "shown")));
}

}  // namespace
