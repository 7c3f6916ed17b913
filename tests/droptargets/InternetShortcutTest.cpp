// The Internet shortcut reader: the line rule and the header, on files and on text in
// memory, and files that are no shortcut at all.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "droptargets/InternetShortcut.h"
#include "tests/support/TempDir.h"

using namespace std::string_literals;

namespace {

// Written into the URL before each read, so a refused read can be seen to have left the URL
// unwritten.
constexpr const char* Untouched = "untouched";

// Both readers follow one rule: every text case runs through the file reader and the
// reader of text in memory.
struct Reader {
    const char* name;
    bool (*read)(const TempDir& dir, const std::string& text, std::string& url);
};

// The file reader writes each text to the same link.url and reads it back, so one folder serves
// all cases.
const Reader Readers[] = {
    {"file",
     [](const TempDir& dir, const std::string& text, std::string& url) {
         const std::string path = (dir / "link.url").string();
         WriteWholeFile(path, text);
         return ReadInternetShortcut(path, url);
     }},
    {"text", [](const TempDir&, const std::string& text,
                std::string& url) { return ReadInternetShortcutText(text, url); }},
};

// The URL read, or none when the read fails.
using Expected = std::optional<std::string>;
// Stands for a read that returns false and must leave the URL as it was.
const Expected Refused = std::nullopt;

struct TextCase {
    const char* name;
    std::string text;
    Expected url;
};

// Each case must give true exactly when a URL is expected, and then that URL; on refusal the URL
// must still hold Untouched.
void ExpectReads(const std::vector<TextCase>& cases) {
    TempDir dir;
    for (const Reader& reader : Readers) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            std::string url = Untouched;
            EXPECT_EQ(reader.read(dir, c.text, url), c.url.has_value());
            EXPECT_EQ(url, c.url.value_or(Untouched));
        }
    }
}

// The line after the header starts right behind the header's characters, so a value on the header
// line counts. The value is whatever follows the first '=' of that line, under any key, with
// blanks and NULs kept. The header must open the text exactly, in this case, with nothing before
// it; a blank after it, or a next line without '=', is refused.
TEST(InternetShortcut, TakesTheValueBehindTheFirstEqualsOfTheLineAfterTheHeader) {
    const std::string value300(300, 'v');
    ExpectReads({
        {"CR LF", "[InternetShortcut]\r\nURL=http://host/a\r\n", "http://host/a"},
        {"value holding =", "[InternetShortcut]\r\nURL=http://h/q?a=b&c=d\r\n",
         "http://h/q?a=b&c=d"},
        {"empty value", "[InternetShortcut]\r\nURL=\r\n", ""},
        {"any key", "[InternetShortcut]\r\nIconFile=/icons/x.ico\r\nURL=http://h/\r\n",
         "/icons/x.ico"},
        {"blanks kept", "[InternetShortcut]\r\nURL= http://h/ \r\n", " http://h/ "},
        {"no line end", "[InternetShortcut]\r\nURL=http://h/", "http://h/"},
        {"value on the header line", "[InternetShortcut]URL=http://h/\r\nURL=other\r\n",
         "http://h/"},
        {"300 characters come back whole", "[InternetShortcut]\r\nURL=" + value300 + "\r\n",
         value300},
        {"NUL is an ordinary character", "[InternetShortcut]\r\nURL=a\0b\r\n"s, "a\0b"s},
        {"second line without =", "[InternetShortcut]\r\n[Other]\r\nURL=http://h/\r\n", Refused},
        {"header only", "[InternetShortcut]\r\n", Refused},
        {"header without line end", "[InternetShortcut]", Refused},
        {"lowercase header", "[internetshortcut]\r\nURL=http://h/\r\n", Refused},
        {"shorter than the header", "[Internet", Refused},
        {"other first section",
         "[DEFAULT]\r\nBASEURL=http://h/\r\n[InternetShortcut]\r\nURL=http://h/\r\n", Refused},
        {"header and a trailing blank", "[InternetShortcut] \r\nURL=http://h/\r\n", Refused},
        {"byte-order mark before the header", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=x\r\n",
         Refused},
    });
}

TEST(InternetShortcut, EndsLinesAtCROnlyAndTextAtCode26) {
    ExpectReads({
        {"bare LF is part of the line", "[InternetShortcut]\nURL=http://h/\nModified=0",
         "http://h/\nModified=0"},
        {"CR alone", "[InternetShortcut]\rURL=http://h/\r", "http://h/"},
        {"one LF swallowed, the next kept", "[InternetShortcut]\r\n\nURL=http://h/\r\n",
         "http://h/"},
        {"LF before the CR stays", "[InternetShortcut]\n\r\nURL=http://h/\r\n", Refused},
        {"empty second line", "[InternetShortcut]\r\n\r\nURL=http://h/\r\n", Refused},
        {"CR CR", "[InternetShortcut]\r\rURL=http://h/\r\n", Refused},
        {"code 26 ends the value", "[InternetShortcut]\r\nURL=http://h/\x1Atail\r\n", "http://h/"},
        {"code 26 right behind the header", "[InternetShortcut]\r\n\x1AURL=http://h/\r\n", Refused},
        {"code 26 ends the text, not just the line", "[InternetShortcut]\x1AURL=http://h/",
         Refused},
        {"code 26 inside the header", "[Internet\x1AShortcut]\r\nURL=http://h/\r\n", Refused},
        {"code 26 between CR and LF", "[InternetShortcut]\r\x1A\nURL=http://h/", Refused},
    });
}

TEST(InternetShortcut, KeepsALineUpToTheCapAndRefusesALongerOne) {
    const std::string header = "[InternetShortcut]\r\nURL=";
    // The cap counts the whole line: "URL=" plus MaxShortcutLine - 4 characters is exactly at the
    // cap.
    const std::string longest(MaxShortcutLine - 4, 'v');  // "URL=" and the value
    ExpectReads({
        {"at the cap", header + longest + "\r\n", longest},
        {"one byte over", header + longest + "v\r\n", Refused},
        {"first line over", "[InternetShortcut]" + std::string(MaxShortcutLine, '=') + "\r\n",
         Refused},
    });
}

// How many bytes the calling thread has read from files so far, by the kernel's count;
// none where the system does not keep it.
std::optional<std::uint64_t> BytesReadByThisThread() {
    // Linux keeps per-thread counters here; "rchar" counts bytes asked of read calls. Elsewhere
    // the file is missing, and the loop ends with nothing found.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t count = 0;
    while (io >> key >> count) {
        if (key == "rchar:") {
            return count;
        }
    }
    return std::nullopt;
}

TEST(InternetShortcut, ReadsNoMoreOfAHugeFileThanTheLinesItNeeds) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::string start;  // then NULs up to 64 MiB, with no CR among them
        Expected url;
        std::uint64_t readAtMost;
    };
    // The 64 MiB of NULs hold no CR, so without a stop the first line would run to the file's end.
    // A reader that stops after the line it needs stays under the first bound. One with no CR in
    // sight must stop at the cap, giving the second bound.
    const Case cases[] = {
        {"URL in the first lines", "[InternetShortcut]\r\nURL=http://host/\r\n", "http://host/",
         MiB},
        {"no CR: the first line passes the cap", "[InternetShortcut]\nURL=http://host/", Refused,
         MaxShortcutLine + MiB},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / "huge.url";
        WriteWholeFile(path, c.start);
        std::filesystem::resize_file(path, 64 * MiB);  // sparse
        std::string url = Untouched;
        const std::optional<std::uint64_t> before = BytesReadByThisThread();
        EXPECT_EQ(ReadInternetShortcut(path.string(), url), c.url.has_value());
        const std::optional<std::uint64_t> after = BytesReadByThisThread();
        EXPECT_EQ(url, c.url.value_or(Untouched));
        // The byte check is skipped where the count is not kept, while the result is still
        // checked.
        if (before && after) {
            EXPECT_LE(*after - *before, c.readAtMost);
        }
    }
}

TEST(InternetShortcut, RefusesFilesThatAreNoShortcutAndLeavesUrlUntouched) {
    TempDir dir;
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& path);
    };
    // A missing file, an empty one, a folder and bytes with no header must all be refused.
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}},
        {"empty", [](const std::filesystem::path& path) { WriteWholeFile(path, ""); }},
        {"folder",
         [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
        {"binary",
         [](const std::filesystem::path& path) {
             std::string bytes;
             for (int i = 0; i < 64 * 1024; ++i) {
                 // Each byte comes from the index as it wraps in a char, giving 64 KiB with no
                 // header at the start.
                 bytes += static_cast<char>(i * 7 + 3);
             }
             WriteWholeFile(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / (std::string(c.name) + ".url");
        c.make(path);
        std::string url = Untouched;
        EXPECT_FALSE(ReadInternetShortcut(path.string(), url));
        EXPECT_EQ(url, Untouched);
    }
}

// Named pipes among the files of a folder, and modes that keep even the owner out, are
// POSIX's alone.
#ifndef _WIN32
TEST(InternetShortcut, RefusesANamedPipeWithoutWaitingForAWriter) {
    TempDir dir;
    const std::filesystem::path path = dir / "named pipe.url";
    // Opening one would wait for a writer.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string url = Untouched;
    EXPECT_FALSE(ReadInternetShortcut(path.string(), url));
    EXPECT_EQ(url, Untouched);
}

TEST(InternetShortcut, RefusesAFileItMayNotRead) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads any file";
    }
    TempDir dir;
    const std::filesystem::path path = dir / "locked.url";
    WriteWholeFile(path, "[InternetShortcut]\r\nURL=http://host/\r\n");
    // Removes every permission, the owner's too, so the open fails for any user but root.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::string url = Untouched;
    EXPECT_FALSE(ReadInternetShortcut(path.string(), url));
    EXPECT_EQ(url, Untouched);
}
#endif

}  // namespace
