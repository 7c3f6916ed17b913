/*
 * Checks how a local file name is made. UrlFileName takes the decoded last path segment of a URL,
 * SafeFileName makes any name harmless and at most 255 bytes long, DownloadFileName chooses
 * between the header's name, the URL's name and a default, and NumberedFileName puts a number
 * before the extension. Each test walks a table under a trace of its input. The expected strings
 * fix exact byte lengths, so the length rows also check the arithmetic of the cuts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "httpreader/DownloadName.h"
#include "tests/support/HostRules.h"

namespace {

// Builds the long names of the length rows. Their byte counts are the count times the piece's
// size, so 83 copies of a three-byte character make 249 bytes.
std::string Repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace

TEST(DownloadName, UrlGivesItsLastPathSegmentDecoded) {
    struct Case {
        const char* url;
        const char* name;
    };
    // The segment is cut before any decoding: '?path=/a/b.zip' gives 'get' because the query is
    // dropped first, and 'a%2Fb.zip' gives 'a/b.zip' because the escaped slash is decoded only
    // after the split. A raw backslash splits like a slash, while ';jsessionid=1' stays in the
    // name.
    const Case cases[] = {
        {"http://host:8080/a/b.zip?x=1#frag", "b.zip"},
        {"https://example.com/files/tool-2.1.zip/download", "download"},
        {"https://example.com/Annual%20Report%202024.pdf", "Annual Report 2024.pdf"},
        {"https://example.com/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", "\u65e5\u672c\u8a9e.txt"},
        {"http://host/file.bin#section", "file.bin"},
        {"http://host/file.bin?session=abc", "file.bin"},
        {"https://example.com/s/k3y/holiday.zip?dl=1", "holiday.zip"},
        {"http://host/get?path=/a/b.zip", "get"},
        {"http://host/page#/a/b.zip", "page"},
        {"http://host/x.zip;jsessionid=1", "x.zip;jsessionid=1"},
        {"http://host/dir\\file.zip", "file.zip"},
        {"HTTPS://user:pw@host:8443/f", "f"},
        {"file:///home/user/disk.iso", "disk.iso"},
        {"  http://host/x.zip\r\n", "x.zip"},
        // Nothing to name the file by.
        {"http://host/dir/", ""},
        {"http://host/", ""},
        {"http://host", ""},
        {"http://host?a/b", ""},
        {"", ""},
        // Without a scheme the first segment is the host.
        {"host/dir/file.zip", "file.zip"},
        {"host:8080/file.zip", "file.zip"},
        {"host", ""},
        // Decoding: escaped separators are no separators; bad escapes stay.
        {"http://host/a%2Fb.zip", "a/b.zip"},
        {"http://host/a%5cb.zip", "a\\b.zip"},
        {"http://host/%2e%2e%2f%2e%2e%2f.bashrc", "../../.bashrc"},
        {"http://host/100%25%20sure.txt", "100% sure.txt"},
        {"http://host/50%.txt", "50%.txt"},
        {"http://host/bad%zz%4", "bad%zz%4"},
        {"http://host/a+b.txt", "a+b.txt"},
        {"http://host/%FF.bin", "\xFF.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlFileName(c.url), c.name);
    }
}

TEST(DownloadName, SafeFileNameDefusesWhatCouldHarm) {
    struct Case {
        std::string name;
        const char* safe;
        // Where Windows refuses more: its reserved characters, and device names.
        const char* onWindows = nullptr;
    };
    // The rows fix the order of the steps. In '../../.bashrc' each separator becomes '_' first,
    // giving '.._.._.bashrc', and only then are the leading dots trimmed, leaving '_.._.bashrc'.
    // 'lpt9.' loses its trailing dot before the device check, and '.desktop' becomes 'desktop'
    // before the launcher check, so it gets no '.download'. 'CONSOLE.txt' stays as it is, so only
    // exact device stems are prefixed.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"r\u00e9sum\u00e9 \u65e5\u672c.pdf", "r\u00e9sum\u00e9 \u65e5\u672c.pdf"},
        {"Foo: Bar?*<>|\".txt", "Foo: Bar?*<>|\".txt", "Foo_ Bar______.txt"},
        // A stream of another file, and devices, which open in any folder.
        {"report.pdf:hidden", "report.pdf:hidden", "report.pdf_hidden"},
        {"CON", "CON", "_CON"},
        {"nul.tar.gz", "nul.tar.gz", "_nul.tar.gz"},
        {"Com1 .log", "Com1 .log", "_Com1 .log"},
        {"lpt9.", "lpt9", "_lpt9"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        // Separators.
        {"/etc/passwd", "_etc_passwd"},
        {"../../.bashrc", "_.._.bashrc"},
        {"..\\x", "_x"},
        // Dots and white space at the ends; a name with nothing left.
        {".bashrc", "bashrc"},
        {"name.", "name"},
        {"  report.pdf \t\n", "report.pdf"},
        {"\u00a0\u3000report.pdf\u2003", "report.pdf"},
        {"...", "download"},
        {". . .", "download"},
        {"", "download"},
        // Controls and reordering marks.
        {std::string("a\0b", 3), "a_b"},
        {"a\tb\rc\x1b"
         "d",
         "a_b_c_d"},
        {"a\x7f"
         "b",
         "a_b"},
        {"a\u0085b\u009fc", "a_b_c"},
        {"invoice\u202efdp.exe", "invoice_fdp.exe"},
        {"a\u2066b\u200fc", "a_b_c"},
        // Bytes that are not UTF-8.
        {"bad\xff.txt", "bad\ufffd.txt"},
        {"\xe6\x97.txt", "\ufffd.txt"},
        {"\xc0\xaf"
         "x",
         "\ufffd\ufffdx"},
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
        // Launchers.
        {"app.desktop", "app.desktop.download"},
        {"App.DeskTop", "App.DeskTop.download"},
        {"app.desktop. ", "app.desktop.download"},
        {"app.desktop.txt", "app.desktop.txt"},
        {".desktop", "desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.name), ForHost(c.safe, c.onWindows));
    }
}

TEST(DownloadName, SafeFileNameCutsTo255BytesKeepingTheExtensionAndWholeCharacters) {
    const std::string nichi = "\u65e5";  // three bytes
    const std::string e = "\u00e9";      // two bytes
    struct Case {
        std::string name;
        std::string safe;
    };
    // Each expected name fits within the limit. 251 a's plus '.pdf' make 255 bytes. 83 three-byte
    // characters plus '.txt' make 253, and an 84th would make 256. 127 two-byte characters make
    // 254. '.tar.gz' is kept whole, 248 plus 7. For '.desktop', 238 plus 8 plus the 9 of
    // '.download' make 255. The last row shows that a cut which leaves the name ending in
    // '.desktop' still gets the suffix.
    const Case cases[] = {
        {Repeat("a", 255), Repeat("a", 255)},
        {Repeat("a", 300) + ".pdf", Repeat("a", 251) + ".pdf"},
        {Repeat(nichi, 100) + ".txt", Repeat(nichi, 83) + ".txt"},
        {Repeat(e, 200), Repeat(e, 127)},
        {Repeat("a", 300) + ".tar.gz", Repeat("a", 248) + ".tar.gz"},
        // A tail too long to be an extension is cut like the rest, and the cut
        // leaves no dot or space at the end.
        {Repeat("a", 253) + " ." + Repeat("x", 40), Repeat("a", 253)},
        // Room is made for ".download".
        {Repeat("a", 250) + ".desktop", Repeat("a", 238) + ".desktop.download"},
        {Repeat("a", 247) + ".desktop" + Repeat("x", 40), Repeat("a", 238) + ".desktop.download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.name), c.safe);
    }
}

TEST(DownloadName, HeaderNameThenUrlNameThenDefault) {
    struct Case {
        const char* header;  // nullptr: none sent
        const char* url;
        const char* name;
    };
    // The header's name wins when it is usable, then the URL's, then 'download'. A header's
    // '../../.bashrc' loses its path in parsing and ends as 'bashrc', while the same path decoded
    // from a URL keeps its separators as underscores. The URL '%2e%2e' decodes to '..', which
    // trims to nothing and falls to the default.
    const Case cases[] = {
        {"attachment; filename=\"report.pdf\"", "https://example.com/get?id=7", "report.pdf"},
        {"attachment; filename=\"resume.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
         "https://example.com/get", "r\u00e9sum\u00e9.pdf"},
        {"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf; filename=\"resume.pdf\"",
         "https://example.com/get", "r\u00e9sum\u00e9.pdf"},
        {"attachment; filename*=ISO-8859-1''r%E9sum%E9.pdf", "https://example.com/get",
         "r\u00e9sum\u00e9.pdf"},
        {"inline; filename=\"tab\there.txt\"", "http://host/x", "tab_here.txt"},
        {"attachment; filename=\"tool.desktop\"", "http://host/x", "tool.desktop.download"},
        // Traversal attempts.
        {"attachment; filename=\"../../.bashrc\"", "http://host/x", "bashrc"},
        {"attachment; filename=\"/etc/passwd\"", "http://host/x", "passwd"},
        {"attachment; filename=\"..\\\\x\"", "http://host/y", "x"},
        {"attachment; filename=\"%2e%2e%2f.bashrc\"", "http://host/x", "%2e%2e%2f.bashrc"},
        {nullptr, "http://host/%2e%2e%2f%2e%2e%2f.bashrc", "_.._.bashrc"},
        {nullptr, "http://host/%2e%2e", "download"},
        // A header that names nothing usable leaves the choice to the URL.
        {"attachment; filename=\"...\"", "http://host/real.zip", "real.zip"},
        {"attachment; filename=\"\"", "http://host/real.zip", "real.zip"},
        {"inline", "http://host/doc.pdf", "doc.pdf"},
        {"garbage\"; filename=a.txt", "http://host/fallback.bin", "fallback.bin"},
        // URLs alone.
        {nullptr, "https://example.com/files/tool-2.1.zip/download", "download"},
        {nullptr, "https://example.com/Annual%20Report%202024.pdf", "Annual Report 2024.pdf"},
        {nullptr, "https://example.com/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", "\u65e5\u672c\u8a9e.txt"},
        {nullptr, "http://host/file.bin#section", "file.bin"},
        {nullptr, "http://host/file.bin?session=abc", "file.bin"},
        {nullptr, "https://example.com/s/k3y/holiday.zip?dl=1", "holiday.zip"},
        {nullptr, "http://host/a%2Fb%5Cc.zip", "a_b_c.zip"},
        {nullptr, "http://host/a%00b%0A.txt", "a_b_.txt"},
        {nullptr, "http://host/%FF%FE.txt", "\ufffd\ufffd.txt"},
        {nullptr, "http://host/launcher.Desktop", "launcher.Desktop.download"},
        {nullptr, "http://host/dir/", "download"},
        {nullptr, "http://host", "download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header ? c.header : c.url);
        // An optional tells no header apart from one that is sent but names nothing usable; both
        // kinds of row must fall back to the URL.
        const auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
        EXPECT_EQ(DownloadFileName(header, c.url), c.name);
    }
}

TEST(DownloadName, NumberedFileNameGoesBeforeTheExtension) {
    const std::string nichi = "\u65e5";
    struct Case {
        std::string name;
        int n;
        std::string numbered;
    };
    // The number goes before the extension, and before a compound one such as '.tar.gz' in any
    // letter case, but 'tar.gz' alone is the stem 'tar' with '.gz'. To stay within 255 bytes the
    // stem drops whole characters: 83 three-byte characters plus ' (12)' and '.txt' would make
    // 258, so one goes and 255 are left. A 55-byte tail after the dot is no extension, so the
    // number goes at the end and that tail loses 4 bytes.
    const Case cases[] = {
        {"report.pdf", 1, "report (1).pdf"},
        {"archive.tar.gz", 2, "archive (2).tar.gz"},
        {"backup.TAR.ZST", 1, "backup (1).TAR.ZST"},
        {"data.tar.bz2", 1, "data (1).tar.bz2"},
        {"image.tar.xz", 1, "image (1).tar.xz"},
        {"tar.gz", 1, "tar (1).gz"},
        {"setup-1.2.exe", 3, "setup-1.2 (3).exe"},
        {"README", 1, "README (1)"},
        {"photo.jpeg", 1000, "photo (1000).jpeg"},
        {"tool.desktop.download", 1, "tool (1).desktop.download"},
        // The stem gives way to stay within 255 bytes, at a character boundary.
        {Repeat("a", 251) + ".pdf", 1, Repeat("a", 247) + " (1).pdf"},
        {Repeat("a", 255), 7, Repeat("a", 251) + " (7)"},
        {Repeat(nichi, 83) + ".txt", 12, Repeat(nichi, 82) + " (12).txt"},
        {Repeat("a", 200) + "." + Repeat("x", 54), 1,
         Repeat("a", 200) + "." + Repeat("x", 50) + " (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumberedFileName(c.name, c.n), c.numbered);
    }
}
