#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "httpreader/DownloadName.h"

namespace {

std::string Repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace

// Most values are tc2231's; where Chromium and Firefox differ, Firefox's result.
TEST(DownloadName, ContentDispositionGivesTheNameBrowsersTake) {
    struct Case {
        const char* header;
        const char* name;  // nullptr: none
    };
    const Case cases[] = {
        {"inline", nullptr},
        {"attachment", nullptr},
        {"\"attachment\"", nullptr},
        {"", nullptr},
        {"inline; filename=\"foo.html\"", "foo.html"},
        {"attachment; filename=\"foo.html\"", "foo.html"},
        {"foobar; filename=\"foo.html\"", "foo.html"},
        {"ATTACHMENT; FILENAME=\"foo.html\"", "foo.html"},
        {"attachment;filename=foo.html", "foo.html"},
        {"attachment; filename=foo.html ;", "foo.html"},
        {"attachment; ;filename=foo", "foo"},
        {"attachment; filename =\"foo.html\"", "foo.html"},
        {"attachment; filename=foo bar.html", "foo bar.html"},
        {"attachment; filename='foo.bar'", "'foo.bar'"},
        {"attachment; filename=foo[1](2).html", "foo[1](2).html"},
        // Quoted strings and their escapes.
        {"attachment; filename=\"f\\oo.html\"", "foo.html"},
        {"attachment; filename=\"\\\"quoting\\\" tested.html\"", "\"quoting\" tested.html"},
        {"attachment; filename=\"Here's a semicolon;.html\"", "Here's a semicolon;.html"},
        {"attachment; foo=\"\\\"\\\\\";filename=\"foo.html\"", "foo.html"},
        {"attachment; example=\"filename=example.txt\"", nullptr},
        {"attachment; filename=\"foo.html\".txt", nullptr},
        {"attachment; filename=\"bar", nullptr},
        {"attachment; filename=foo\"bar;baz\"qux", nullptr},
        // Raw bytes are UTF-8 when they can be, else ISO-8859-1; %-escapes stay.
        {"attachment; filename=\"foo-\xC3\xA4.html\"", "foo-\u00e4.html"},
        {"attachment; filename=\"foo-\xE4.html\"", "foo-\u00e4.html"},
        {"attachment; filename=\"foo-%41.html\"", "foo-%41.html"},
        {"attachment; filename=\"%2e%2e%2f.bashrc\"", "%2e%2e%2f.bashrc"},
        {"attachment; filename=\"=?ISO-8859-1?Q?foo-=E4.html?=\"", "foo-\u00e4.html"},
        {"attachment; filename=\"=?UTF-8?B?Zm9vLcOkLmh0bWw=?=\"", "foo-\u00e4.html"},
        {"attachment; filename=\"a =?UTF-8?Q?b?=\"", "a =?UTF-8?Q?b?="},
        // No name, or two of them.
        {"attachment; name=\"foo.html\"", nullptr},
        {"attachment; filename=\"\"", nullptr},
        {"attachment; filename=\"foo.html\"; filename=\"bar.html\"", nullptr},
        {"attachment; filename*=UTF-8''a.html; filename*=UTF-8''b.html", nullptr},
        {"filename=foo.html", nullptr},
        {"x=y; filename=foo.html", nullptr},
        // Paths.
        {"attachment; filename=\"/foo.html\"", "foo.html"},
        {"attachment; filename=\"\\\\foo.html\"", "foo.html"},
        {"attachment; filename=..\\x", "x"},
        {"attachment; filename=\"../../.bashrc\"", ".bashrc"},
        {"attachment; filename=\"dir/\"", nullptr},
        // filename*, which wins over filename in either order.
        {"attachment; filename*=iso-8859-1''foo-%E4.html", "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''foo-%c3%a4-%e2%82%ac.html", "foo-\u00e4-\u20ac.html"},
        {"attachment; filename*=UTF-8'en'foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''A-%2541.html", "A-%41.html"},
        {"attachment; filename*=UTF-8''%5cfoo.html", "foo.html"},
        {"attachment; filename*= UTF-8''foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename* =UTF-8''foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename *=UTF-8''foo-%c3%a4.html", nullptr},
        {"attachment; filename=\"foo-ae.html\"; filename*=UTF-8''foo-%c3%a4.html",
         "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''foo-%c3%a4.html; filename=\"foo-ae.html\"",
         "foo-\u00e4.html"},
        // An unusable filename* gives way to filename.
        {"attachment; filename*=''foo-%c3%a4.html", nullptr},
        {"attachment; filename*=''foo-%c3%a4.html; filename=\"foo-ae.html\"", "foo-ae.html"},
        {"attachment; filename*=ISO-8859-15''foo-%A4.html; filename=foo.html", "foo.html"},
        {"attachment; filename*=UTF-8''foo-%E4.html; filename=foo-ae.html", "foo-ae.html"},
        {"attachment; filename*=UTF-8''foo%; filename=foo.html", "foo.html"},
        {"attachment; filename*=UTF-8''f%oo.html", nullptr},
        {"attachment; filename*=\"UTF-8''foo-%c3%a4.html\"", nullptr},
        {"attachment; filename*=UTF-8'foo-%c3%a4.html", nullptr},
        {"attachment; filename*=UTF-8''; filename=foo.html", "foo.html"},
        // RFC 2231 continuations.
        {"attachment; filename*0=\"foo.\"; filename*1=\"html\"", "foo.html"},
        {"attachment; filename*0=\"foo\"; filename*1=\"\\b\\a\\r.html\"", "foobar.html"},
        {"attachment; filename*0*=UTF-8''foo-%c3%a4; filename*1=\".html\"", "foo-\u00e4.html"},
        {"attachment; filename*0=\"foo\"; filename*01=\"bar\"", "foo"},
        {"attachment; filename*0=\"foo\"; filename*2=\"bar\"", "foo"},
        {"attachment; filename*1=\"foo.\"; filename*2=\"html\"", nullptr},
        {"attachment; filename*1=\"bar\"; filename*0=\"foo\"", "foobar"},
        {"attachment; filename*0=\"a\"; filename*0*=UTF-8''b", nullptr},
        {"attachment; filename*0=\"foo\"; filename*1*=%41", nullptr},
        {"attachment; filename*0*=ISO-8859-15''euro-sign%3d%a4; "
         "filename*=ISO-8859-1''currency-sign%3d%a4",
         "currency-sign=\u00a4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto name = ContentDispositionFileName(c.header);
        EXPECT_EQ(name, c.name ? std::optional<std::string>(c.name) : std::nullopt);
    }
}

TEST(DownloadName, UrlGivesItsLastPathSegmentDecoded) {
    struct Case {
        const char* url;
        const char* name;
    };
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
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"r\u00e9sum\u00e9 \u65e5\u672c.pdf", "r\u00e9sum\u00e9 \u65e5\u672c.pdf"},
        {"Foo: Bar?*<>|\".txt", "Foo: Bar?*<>|\".txt"},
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
        EXPECT_EQ(SafeFileName(c.name), c.safe);
    }
}

TEST(DownloadName, SafeFileNameCutsTo255BytesKeepingTheExtensionAndWholeCharacters) {
    const std::string nichi = "\u65e5";  // three bytes
    const std::string e = "\u00e9";      // two bytes
    struct Case {
        std::string name;
        std::string safe;
    };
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
