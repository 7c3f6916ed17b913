// The file seam on real files in a folder of the test's own: the same cases on Linux (in
// the normal build) and on Windows (cross-built, run under Wine). Wine keeps a Linux file
// system without named streams, so there the marks live in a side file beside the part;
// the cases say where that shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/DiskError.h"
#include "platform/files/File.h"
#include "platform/files/Folder.h"
#include "platform/files/Paths.h"
#include "platform/files/WindowsNames.h"

namespace fs = std::filesystem;
using platform::DiskError;
using namespace platform::files;

namespace {

using Kind = DiskError::Kind;

constexpr const char* Validator = "user.zelk-downloader.validator";
constexpr const char* Origin = "user.xdg.origin.url";
// Where the Win32 room keeps marks on a volume without streams.
constexpr const char* SideSuffix = ".zelk-marks";

// Paths are UTF-8 in the seam; std::filesystem takes them as char8_t, which on Windows
// is not the ANSI code page that its char constructor assumes.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class Files : public testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> count{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() /
                  ("zelk-files-" + std::to_string(stamp) + "-" + std::to_string(++count));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (immutable_) {
            std::system(("chattr -i '" + In("readonly.bin") + "'").c_str());
        }
        std::error_code ignored;
        fs::permissions(folder_ / "readonly.bin", fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::string In(const std::string& name) const { return Utf8(folder_ / PathOf(name)); }

    Folder OpenFolder() const {
        DiskError error;
        Folder folder = Folder::Open(Utf8(folder_), error);
        EXPECT_TRUE(folder.IsOpen()) << error.Text();
        return folder;
    }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / PathOf(name), std::ios::binary) << text;
    }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(folder_ / PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Whether this file system keeps marks at all (Linux's tmpfs before 6.6 keeps none).
    bool KeepsMarks() const {
        DiskError error;
        File probe = OpenFolder().CreateNew("probe", error);
        const bool kept = !probe.SetMark("user.zelk-downloader.probe", "1").Failed();
        probe.Close();
        fs::remove(folder_ / "probe");
        fs::remove(folder_ / (std::string("probe") + SideSuffix));
        return kept;
    }

    // Wine 8 makes no links: CreateSymbolicLinkW is a stub there, and a link made on the
    // Linux side shows as a plain file, which Wine opens through. Those cases run on
    // Linux (and Windows) only.
    bool CanLink() const {
        std::error_code error;
        fs::create_symlink(folder_ / "missing-target", folder_ / "link-probe", error);
        const bool made = !error && fs::is_symlink(fs::symlink_status(folder_ / "link-probe"));
        fs::remove(folder_ / "link-probe", error);
        return made;
    }

    fs::path folder_;
    bool immutable_ = false;
};

TEST_F(Files, ACreateIsExclusiveAndAnOpenTakesOnlyAFreeRegularFile) {
    const Folder folder = OpenFolder();
    DiskError error;
    File first = folder.CreateNew("a.part", error);
    ASSERT_TRUE(first.IsOpen()) << error.Text();
    EXPECT_EQ(first.Path(), In("a.part"));

    error = {};
    EXPECT_FALSE(folder.CreateNew("a.part", error).IsOpen());
    EXPECT_EQ(error.GetKind(), Kind::Exists);
    // Held while open: by a lock on POSIX, by the share mode on Windows.
    EXPECT_FALSE(folder.OpenExisting("a.part", error).IsOpen());
    first.Close();
    EXPECT_TRUE(folder.OpenExisting("a.part", error).IsOpen()) << error.Text();

    fs::create_directory(folder_ / "folder.part");
    error = {};
    EXPECT_FALSE(folder.OpenExisting("folder.part", error).IsOpen());
    EXPECT_TRUE(error.Failed());

    error = {};
    EXPECT_FALSE(folder.OpenExisting("missing.part", error).IsOpen());
    EXPECT_EQ(error.GetKind(), Kind::NotFound);

    if (!CanLink()) {
        GTEST_SKIP() << "no symbolic links here";
    }
    WriteFile("target", "x");
    fs::create_symlink(folder_ / "target", folder_ / "link.part");
    error = {};
    EXPECT_FALSE(folder.OpenExisting("link.part", error).IsOpen()) << "followed a link";
    EXPECT_TRUE(error.Failed());
}

TEST_F(Files, WritesLandAtTheirOffsetsAndTheSizeFollows) {
    DiskError error;
    File file = OpenFolder().CreateNew("data", error);
    ASSERT_TRUE(file.IsOpen()) << error.Text();

    EXPECT_FALSE(file.WriteAt(10, "world", 5).Failed());
    EXPECT_FALSE(file.WriteAt(0, "hello", 5).Failed());
    ASSERT_TRUE(file.Status());
    EXPECT_EQ(file.Status()->Size, 15);
    EXPECT_EQ(file.Status()->Links, 1u);
    EXPECT_FALSE(file.Sync().Failed());
    // Read once closed: on Windows nobody else may open it before.
    EXPECT_FALSE(file.Close().Failed());
    EXPECT_EQ(ReadFile("data"), std::string("hello\0\0\0\0\0world", 15));

    file = OpenFolder().OpenExisting("data", error);
    ASSERT_TRUE(file.IsOpen()) << error.Text();
    EXPECT_EQ(file.Status()->Size, 15);
    EXPECT_FALSE(file.Reserve(1 << 20).Failed());
    EXPECT_EQ(file.Status()->Size, 1 << 20);
    EXPECT_FALSE(file.Reserve(100).Failed());  // never shrinks
    EXPECT_EQ(file.Status()->Size, 1 << 20);
    EXPECT_FALSE(file.Truncate(3).Failed());
    EXPECT_EQ(file.Status()->Size, 3);
    EXPECT_FALSE(file.Close().Failed());
    EXPECT_EQ(ReadFile("data"), "hel");
}

TEST_F(Files, IdentityTellsOneFileFromAnotherAndGuardsARemove) {
    const Folder folder = OpenFolder();
    DiskError error;
    File one = folder.CreateNew("one", error);
    File other = folder.CreateNew("other", error);
    ASSERT_TRUE(one.IsOpen() && other.IsOpen()) << error.Text();
    const FileIdentity oneId = one.Status()->Identity;
    const FileIdentity otherId = other.Status()->Identity;
    EXPECT_NE(oneId, otherId);
    one.Close();
    other.Close();
    File again = folder.OpenExisting("one", error);
    ASSERT_TRUE(again.IsOpen()) << error.Text();
    EXPECT_EQ(again.Status()->Identity, oneId);
    again.Close();

    // A name that now holds another file keeps it.
    RemoveIfSame(In("one"), otherId);
    EXPECT_TRUE(fs::exists(folder_ / "one"));
    RemoveIfSame(In("one"), oneId);
    EXPECT_FALSE(fs::exists(folder_ / "one"));
    EXPECT_TRUE(fs::exists(folder_ / "other"));
}

TEST_F(Files, MarksOutliveACloseAndGoWithTheFile) {
    if (!KeepsMarks()) {
        GTEST_SKIP() << "this file system keeps no marks";
    }
    const Folder folder = OpenFolder();
    DiskError error;
    File part = folder.CreateNew("file.part", error);
    ASSERT_TRUE(part.IsOpen()) << error.Text();
    // Any bytes may be a value: a side file must not take a line break for a new mark.
    const std::string origin = "http://h.test/a b\nValidator 3\n\"x\"";
    EXPECT_FALSE(part.SetMark(Origin, origin).Failed());
    EXPECT_FALSE(part.SetMark(Validator, "\"v1\"").Failed());
    EXPECT_FALSE(part.SetMark(Validator, "\"v2\"").Failed());
    EXPECT_EQ(part.Mark(Validator), "\"v2\"");
    EXPECT_EQ(part.Mark("user.zelk-downloader.total"), std::nullopt);
    part.Close();

    part = folder.OpenExisting("file.part", error);
    ASSERT_TRUE(part.IsOpen()) << error.Text();
    EXPECT_EQ(part.Mark(Origin), origin);
    EXPECT_EQ(ReadMark(In("file.part"), Validator), "\"v2\"");
    part.RemoveMark(Validator);
    part.RemoveMark("user.zelk-downloader.never-set");
    EXPECT_EQ(part.Mark(Validator), std::nullopt);
    EXPECT_EQ(part.Mark(Origin), origin);

    const bool sideFile = fs::exists(folder_ / (std::string("file.part") + SideSuffix));
    std::cout << "marks kept " << (sideFile ? "in a side file" : "with the file") << '\n';
    EXPECT_FALSE(part.MoveTo(In("file"), false).Failed());
    EXPECT_EQ(part.Path(), In("file"));
    EXPECT_EQ(part.Mark(Origin), origin);
    EXPECT_EQ(ReadMark(In("file"), Origin), origin);
    EXPECT_EQ(ReadMark(In("file.part"), Origin), std::nullopt);
    EXPECT_FALSE(fs::exists(folder_ / (std::string("file.part") + SideSuffix)));
    EXPECT_EQ(fs::exists(folder_ / (std::string("file") + SideSuffix)), sideFile);
    const FileIdentity identity = part.Status()->Identity;
    part.Close();

    RemoveIfSame(In("file"), identity);
    EXPECT_FALSE(fs::exists(folder_ / "file"));
    EXPECT_FALSE(fs::exists(folder_ / (std::string("file") + SideSuffix)));
    EXPECT_EQ(ReadMark(In("file"), Origin), std::nullopt);
}

TEST_F(Files, AMoveReplacesTheOldCopyAtOnceOrRefusesATakenName) {
    const bool marks = KeepsMarks();
    const Folder folder = OpenFolder();
    DiskError error;
    File old = folder.CreateNew("file", error);
    ASSERT_TRUE(old.IsOpen()) << error.Text();
    old.WriteAt(0, "old", 3);
    if (marks) {
        old.SetMark(Origin, "http://old.test/");
        old.SetMark(Validator, "\"old\"");
    }
    old.Close();

    File part = folder.CreateNew("file.part", error);
    ASSERT_TRUE(part.IsOpen()) << error.Text();
    part.WriteAt(0, "new!", 4);
    if (marks) {
        part.SetMark(Origin, "http://new.test/");
    }
    error = part.MoveTo(In("file"), false);
    EXPECT_EQ(error.GetKind(), Kind::Exists);
    EXPECT_EQ(part.Path(), In("file.part"));
    EXPECT_EQ(ReadFile("file"), "old");

    error = part.MoveTo(In("file"), true);
    EXPECT_FALSE(error.Failed()) << error.Text();
    EXPECT_EQ(part.Path(), In("file"));
    part.Close();
    EXPECT_EQ(ReadFile("file"), "new!");
    EXPECT_FALSE(fs::exists(folder_ / "file.part"));
    if (marks) {
        // The old copy's marks went with it.
        EXPECT_EQ(ReadMark(In("file"), Origin), "http://new.test/");
        EXPECT_EQ(ReadMark(In("file"), Validator), std::nullopt);
    }
}

TEST_F(Files, AListingBySuffixTakesFilesOnlyAndNeverASideFile) {
    const bool marks = KeepsMarks();
    const Folder folder = OpenFolder();
    DiskError error;
    for (const char* name : {"a.part", "b.part", "c.txt"}) {
        File file = folder.CreateNew(name, error);
        ASSERT_TRUE(file.IsOpen()) << name << ": " << error.Text();
        if (marks) {
            file.SetMark(Origin, "http://h.test/");
        }
    }
    WriteFile(std::string("x.part") + SideSuffix, "");
    fs::create_directory(folder_ / "d.part");
    if (CanLink()) {
        fs::create_symlink(folder_ / "a.part", folder_ / "e.part");
    }
    std::vector<std::string> names = folder.EntriesEndingWith(".part");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.part", "b.part"}));
    // Where marks go into side files (Wine), no listing shows them, whatever it asks for.
    if (fs::exists(folder_ / (std::string("a.part") + SideSuffix))) {
        names = folder.EntriesEndingWith(SideSuffix);
        EXPECT_TRUE(names.empty()) << names.front();
        EXPECT_TRUE(folder.EntriesEndingWith(".zelk-marks.new").empty());
        EXPECT_EQ(folder.EntriesEndingWith("a.part"), std::vector<std::string>{"a.part"});
    }
}

TEST_F(Files, NamesInUtf8AreMadeAndListedAsTheyAre) {
    const Folder folder = OpenFolder();
    for (const std::string name : {"résumé.pdf", "日本語.txt"}) {
        DiskError error;
        File file = folder.CreateNew(name, error);
        ASSERT_TRUE(file.IsOpen()) << name << ": " << error.Text();
        EXPECT_EQ(file.Path(), In(name));
        file.Close();
        EXPECT_TRUE(fs::is_regular_file(folder_ / PathOf(name))) << name;
        EXPECT_EQ(KindOf(In(name), error), EntryKind::Regular) << name;
        EXPECT_EQ(folder.EntriesEndingWith(name), std::vector<std::string>{name});
        EXPECT_TRUE(folder.OpenExisting(name, error).IsOpen()) << name << ": " << error.Text();
    }
}

// Bytes that are not UTF-8 make a file of just that name where the system keeps bytes
// (POSIX) and are refused where it keeps UTF-16 (Windows): never another name, which
// two such names would then share.
TEST_F(Files, NamesThatAreNotUtf8AreKeptOrRefusedNeverAltered) {
    const Folder folder = OpenFolder();
    const std::vector<std::string> names = {"bad\xFF.part", "bad\xFE.part", "bad\xC0\xAF.part"};
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        // Built by hand: std::filesystem on Windows throws on such a name.
        const std::string path =
            Utf8(folder_) + static_cast<char>(fs::path::preferred_separator) + name;
        DiskError error;
        File file = folder.CreateNew(name, error);
        if (!file.IsOpen()) {
            EXPECT_NE(error.GetKind(), Kind::Exists) << error.Text();
            EXPECT_NE(KindOf(path, error), EntryKind::Regular);
            EXPECT_FALSE(folder.OpenExisting(name, error).IsOpen());
            continue;
        }
        EXPECT_EQ(file.Path(), path);
        file.Close();
        EXPECT_EQ(KindOf(path, error), EntryKind::Regular);
        EXPECT_TRUE(folder.OpenExisting(name, error).IsOpen()) << error.Text();
    }
    for (const std::string& listed : folder.EntriesEndingWith(".part")) {
        EXPECT_NE(std::find(names.begin(), names.end(), listed), names.end())
            << testing::PrintToString(listed);
    }
}

TEST_F(Files, KindsAreToldWithoutFollowingALink) {
    WriteFile("file", "x");
    fs::create_directory(folder_ / "folder");
    DiskError error;
    EXPECT_EQ(KindOf(In("file"), error), EntryKind::Regular);
    EXPECT_EQ(KindOf(In("folder"), error), EntryKind::Folder);
    EXPECT_EQ(KindOf(In("missing"), error), EntryKind::Missing);
    EXPECT_EQ(KindOf(In("missing-folder/missing"), error), EntryKind::Missing);
    if (!CanLink()) {
        GTEST_SKIP() << "no symbolic links here";
    }
    fs::create_symlink(folder_ / "file", folder_ / "link");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    EXPECT_EQ(KindOf(In("link"), error), EntryKind::Link);
    EXPECT_EQ(KindOf(In("dangling"), error), EntryKind::Link);
}

// What a dragged name must be to count as a file: a whole path of a file or a folder that
// is there, through links.
TEST_F(Files, ExistingFilesAndFoldersAreToldThroughLinks) {
    WriteFile("file", "x");
    fs::create_directory(folder_ / "folder");
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    struct Case {
        const char* name;
        std::string path;
        bool exists;
    };
    std::vector<Case> cases = {
        {"a file", In("file"), true},
        {"a folder", In("folder"), true},
        {"a folder with a separator behind", In("folder") + separator, true},
        {"the root", Utf8(folder_.root_path()), true},
        {"a missing name", In("missing"), false},
        {"a name inside a file", In("file") + separator + "x", false},
        {"an empty path", "", false},
        {"the current folder by a relative name", ".", false},
        {"a NUL, and the file's name before it", In("file") + std::string("\0x", 2), false},
        {"a device", "/dev/null", false},
        // Windows opens a device by this name in every folder, a stream of the file by the
        // next, and every match of a wildcard.
        {"a device's name in a folder", In("NUL"), false},
        {"a stream of a file", In("file") + ":stream", false},
        {"a wildcard", In("fil?"), false},
        {"the device namespace", R"(\\.\C:\)", false},
    };
    if (CanLink()) {
        fs::create_symlink(folder_ / "file", folder_ / "link");
        fs::create_directory_symlink(folder_ / "folder", folder_ / "folder link");
        fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
        cases.push_back({"a link to a file", In("link"), true});
        cases.push_back({"a link to a folder", In("folder link"), true});
        cases.push_back({"a dangling link", In("dangling"), false});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingFileOrFolder(c.path), c.exists) << c.name << ": " << c.path;
    }
}

TEST_F(Files, DiskErrorsSayWhatKindTheyAre) {
    DiskError error;
    EXPECT_FALSE(Folder::Open(In("missing"), error).IsOpen());
    EXPECT_EQ(error.GetKind(), Kind::NotFound);
    WriteFile("plain", "x");
    error = {};
    EXPECT_FALSE(Folder::Open(In("plain"), error).IsOpen());
    EXPECT_EQ(error.GetKind(), Kind::NotFound) << "a file is no folder";
    EXPECT_FALSE(error.Text().empty());

    WriteFile("readonly.bin", "x");
    fs::permissions(folder_ / "readonly.bin",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    error = {};
    File opened = OpenFolder().OpenExisting("readonly.bin", error);
#ifndef _WIN32
    // Root writes through permission bits; an immutable file refuses even root.
    const std::string immutable = "chattr +i '" + In("readonly.bin") + "' 2>/dev/null";
    if (opened.IsOpen() && (opened.Close(), std::system(immutable.c_str()) == 0)) {
        immutable_ = true;
        opened = OpenFolder().OpenExisting("readonly.bin", error);
    }
#endif
    if (opened.IsOpen()) {
        // Wine run by root maps the read-only attribute onto the permission bits, which
        // root writes through.
        GTEST_SKIP() << "this user writes through permission bits (root)";
    }
    EXPECT_EQ(error.GetKind(), Kind::NoPermission) << error.Text();
}

TEST(WindowsNames, WhatWindowsRefusesInANameIsMadeSafe) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"back\\slash/slash", "back_slash_slash"},
        {"ends in dots...", "ends in dots"},
        {"ends in space. . ", "ends in space"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"AUX", "_AUX"},
        {"prn.", "_prn"},
        {"COM1.log", "_COM1.log"},
        {"lpt9", "_lpt9"},
        {"COM\u00B9", "_COM\u00B9"},
        {"CON .txt", "_CON .txt"},
        {"CONIN$", "_CONIN$"},
        // Only the names themselves: longer ones, and COM0 or COM10, are files.
        {"COM10", "COM10"},
        {"COM0", "COM0"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"my con.txt", "my con.txt"},
        {"résumé.pdf", "résumé.pdf"},
        {"...", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsSafeName(c.name), c.safe) << c.name;
    }
}

TEST(WindowsNames, TheHostsOwnRulesApplyOnlyOnWindows) {
    for (const std::string name : {"a:b.txt", "CON", "trailing."}) {
#ifdef _WIN32
        EXPECT_EQ(MakeNameSafeForHost(name), WindowsSafeName(name));
#else
        EXPECT_EQ(MakeNameSafeForHost(name), name);  // Linux takes them all
#endif
    }
}

}  // namespace
