// The name a download is saved under, against links shaped like those of real download
// hosts, and what it may replace in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "tests/support/Download.h"
#include "tests/support/FileMarks.h"
#include "tests/support/HostRules.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using TS = TestServer;
namespace fs = std::filesystem;

namespace {

// Passed to every Download in this file so that the call waits for the reader's workers, and the
// folder, reports and endings are final when the checks run.
const DownloadOptions Waiting{.waitForWorkers = true};

// Builds a raw chunked 200 response: each header plus CRLF, a blank line, then every chunk as its
// size in lowercase hex, CRLF, the data and CRLF, so "gzip" becomes "4\r\ngzip\r\n" and a
// 70000-byte chunk gets the size line "11170". With lastChunk false the closing zero-size chunk is
// left off, so the body reads as cut short.
std::string Chunked(const std::vector<std::string>& headers, const std::vector<std::string>& chunks,
                    bool lastChunk = true) {
    std::string text = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
    for (const std::string& header : headers) {
        text += header + "\r\n";
    }
    text += "\r\n";
    for (const std::string& chunk : chunks) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        text += size + chunk + "\r\n";
    }
    // A zero-size chunk and an empty trailer line end the body.
    return lastChunk ? text + "0\r\n\r\n" : text;
}

// A 302 to the given path, with a zero length telling the client this response has no body.
TS::Script Redirect(const std::string& to) {
    return {TS::Send(TS::Response(302, {"Location: " + to, "Content-Length: 0"}))};
}

// A 200 whose Content-Disposition value is sent verbatim, with a Content-Length taken from the
// body's byte count.
TS::Script Named(const std::string& disposition, const std::string& body) {
    return {TS::Send(TS::Response(
        200,
        {"Content-Disposition: " + disposition, "Content-Length: " + std::to_string(body.size())},
        body))};
}

}  // namespace

// Each case serves its routes from a fresh server into an empty folder and expects one ending,
// "copied" with the body's byte count, one visible entry under the expected name, and that entry
// holding the body exactly.
TEST(SavedName, LinksAreSavedAsABrowserSavesThem) {
    struct Case {
        const char* shape;
        std::string path;  // what the link asks for
        // Path on the server and the script answered there; a redirecting link needs one route for
        // itself and one for its target.
        std::vector<std::pair<std::string, TS::Script>> routes;
        std::string saved;
        std::string body;
    };
    const std::string body = "the body";
    // The expected names show the rules: a redirect's target names the file, Content-Disposition
    // beats the link, filename* beats filename, percent-escapes become raw bytes, query and
    // fragment never reach the name (the fragment is not even sent, as its route lacks it), a
    // folder or root falls back to "download", "../../.bashrc" keeps only its last part without
    // the dot, and a .desktop name gets ".download" appended. The chunked case carries 4 + 6 +
    // 70000 = 70010 bytes.
    const Case cases[] = {
        {"a project page's download link that redirects to a mirror",
         "/projects/tool/files/tool-2.1.zip/download",
         {{"/projects/tool/files/tool-2.1.zip/download", Redirect("/mirror/tool/tool-2.1.zip")},
          {"/mirror/tool/tool-2.1.zip", TS::Ok(body)}},
         "tool-2.1.zip",
         body},
        {"a source archive from a generator, chunked, named by the header",
         "/owner/tool/archive/refs/tags/v1.0.tar.gz",
         {{"/owner/tool/archive/refs/tags/v1.0.tar.gz",
           Redirect("/codeload/tar.gz/refs/tags/v1.0")},
          {"/codeload/tar.gz/refs/tags/v1.0",
           {TS::Send(Chunked({"Content-Disposition: attachment; filename=tool-1.0.tar.gz"},
                             {"gzip", " bytes", std::string(70000, 'z')}))}}},
         "tool-1.0.tar.gz",
         "gzip bytes" + std::string(70000, 'z')},
        {"a script that names its file",
         "/download.php?file=report.pdf",
         {{"/download.php?file=report.pdf", Named("attachment; filename=\"report.pdf\"", body)}},
         "report.pdf",
         body},
        {"a share link",
         "/s/abc/holiday.zip?dl=1",
         {{"/s/abc/holiday.zip?dl=1", TS::Ok(body)}},
         "holiday.zip",
         body},
        {"an encoded name beside a plain one",
         "/get?id=7",
         {{"/get?id=7",
           Named("attachment; filename=\"resume.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
                 body)}},
         "r\xC3\xA9sum\xC3\xA9.pdf",
         body},
        {"spaces in the link",
         "/Annual%20Report%202024.pdf",
         {{"/Annual%20Report%202024.pdf", TS::Ok(body)}},
         "Annual Report 2024.pdf",
         body},
        {"a name in another script",
         "/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt",
         {{"/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", TS::Ok(body)}},
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
         body},
        {"a fragment", "/file.bin#section", {{"/file.bin", TS::Ok(body)}}, "file.bin", body},
        {"a session in the query",
         "/file.bin?session=abc",
         {{"/file.bin?session=abc", TS::Ok(body)}},
         "file.bin",
         body},
        {"a body without a length, to the connection's close",
         "/page",
         {{"/page", {TS::Send(TS::Response(200, {}, "until the end")), TS::Close()}}},
         "page",
         "until the end"},
        {"a folder", "/dir/", {{"/dir/", TS::Ok(body)}}, "download", body},
        {"a host's root", "/", {{"/", TS::Ok(body)}}, "download", body},
        {"a name that climbs out of the folder",
         "/x",
         {{"/x", Named("attachment; filename=\"../../.bashrc\"", body)}},
         "bashrc",
         body},
        {"a launcher",
         "/x",
         {{"/x", Named("attachment; filename=evil.desktop", body)}},
         "evil.desktop.download",
         body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        TestServer server;
        for (const auto& [path, script] : c.routes) {
            server.Route(path, script);
        }
        TempDir dir;

        const DownloadOutcome outcome = Download(server.Url(c.path), dir.Path(), Waiting);

        EXPECT_TRUE(outcome.read);
        // Exactly one ending shows that neither an error nor a second outcome followed the copy.
        EXPECT_EQ(outcome.endings,
                  std::vector<std::string>{"copied " + std::to_string(c.body.size())});
        EXPECT_EQ(VisibleEntries(dir.Path()), std::vector<std::string>{c.saved});
        EXPECT_EQ(ReadWholeFile(dir.Path() / PathFromUtf8(c.saved)), c.body);
    }
}

// Three ways a chunked body can stop before its last chunk; each must end in a single error while
// a file already under the link's name keeps its old content.
TEST(SavedName, AChunkedBodyCutShortFailsAndLeavesTheFileAsItWas) {
    if (!ClientTellsACutChunkedBody()) {
        GTEST_SKIP() << "this client cannot tell a chunked body cut before its last chunk";
    }
    // In the last case the size line "a" announces 10 bytes but only the 4 of "some" arrive before
    // the close.
    const struct {
        const char* name;
        TS::Script script;
    } cases[] = {
        {"no last chunk", {TS::Send(Chunked({}, {"some", "bytes"}, false)), TS::Close()}},
        {"a reset", {TS::Send(Chunked({}, {"some", "bytes"}, false)), TS::Reset()}},
        {"cut inside a chunk",
         {TS::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "a\r\nsome"),
          TS::Close()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.Route("/file", c.script);
        TempDir dir;
        // An earlier file under the name the link would be saved as; the last check shows the cut
        // body never replaced it.
        WriteWholeFile(dir / "file", "the copy from before");

        const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path(), Waiting);

        EXPECT_FALSE(outcome.read);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"error"});
        EXPECT_EQ(ReadWholeFile(dir / "file"), "the copy from before");
    }
}

// A chunked body carries no Content-Length, so every report gives -1 as its total while the count
// read still reaches 3000 + 2 = 3002.
TEST(SavedName, ReportsWithoutATotalCountTheBytes) {
    TestServer server;
    server.Route("/file", {TS::Send(Chunked({}, {std::string(3000, 'a'), "bc"}))});
    TempDir dir;

    const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path(), Waiting);

    EXPECT_TRUE(outcome.read);
    ASSERT_FALSE(outcome.progress.empty());
    for (const auto& report : outcome.progress) {
        EXPECT_EQ(report.total, -1);
    }
    EXPECT_EQ(outcome.progress.back().readed, 3002);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied 3002"});
}

// A name the server chose replaces only the earlier copy of the same link; the link's
// own name replaces its file as it always did.
TEST(SavedName, ANameTheServerChoseReplacesOnlyTheEarlierCopyOfTheSameLink) {
    // The cases rely on marks stored on files; where the temporary folder's file system keeps
    // none, the test is skipped.
    TempDir probe;
    if (!KeepsMarks(probe.Path())) {
        GTEST_SKIP() << "no marks kept here";
    }
    TestServer server;
    // /get takes its name from the header, /report.pdf from its own path; both answer "new" so a
    // replaced file is easy to tell.
    server.Route("/get", Named("attachment; filename=report.pdf", "new"));
    server.Route("/report.pdf", TS::Ok("new"));
    const std::string link = server.Url("/get");

    struct Case {
        const char* name;
        std::string url;
        std::vector<std::pair<std::string, std::string>> before;  // file, origin ("" none)
        std::vector<std::string> after;                           // files, sorted
        std::string saved;
    };
    // A taken name is replaced only when its origin mark equals this link; otherwise the next free
    // "name (n).ext" is used, counting from 1. An earlier copy of this link under a number is
    // found and replaced although report.pdf is taken, and the link's own name replaces an
    // unmarked file.
    const Case cases[] = {
        {"a free name", link, {}, {"report.pdf"}, "report.pdf"},
        {"a file from elsewhere",
         link,
         {{"report.pdf", ""}},
         {"report (1).pdf", "report.pdf"},
         "report (1).pdf"},
        {"a file from another link",
         link,
         {{"report.pdf", "http://example.test/report.pdf"}},
         {"report (1).pdf", "report.pdf"},
         "report (1).pdf"},
        {"the earlier copy of this link",
         link,
         {{"report.pdf", link}},
         {"report.pdf"},
         "report.pdf"},
        {"two names taken",
         link,
         {{"report.pdf", ""}, {"report (1).pdf", ""}},
         {"report (1).pdf", "report (2).pdf", "report.pdf"},
         "report (2).pdf"},
        {"the earlier copy under a number",
         link,
         {{"report.pdf", ""}, {"report (1).pdf", link}},
         {"report (1).pdf", "report.pdf"},
         "report (1).pdf"},
        {"the link's own name",
         server.Url("/report.pdf"),
         {{"report.pdf", ""}},
         {"report.pdf"},
         "report.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [file, origin] : c.before) {
            // An entry ending in '/' stands for a folder: it is created empty and gets no content
            // or mark.
            if (file.ends_with('/')) {
                fs::create_directory(dir / file);
                continue;
            }
            // Each old file holds its own name, so the last loop can tell that every untouched
            // file kept its content.
            WriteWholeFile(dir / file, "old " + file);
            if (!origin.empty()) {
                // An empty origin leaves the file unmarked, standing for a file from elsewhere.
                ASSERT_TRUE(SetMark(dir / file, PartAttribute::OriginUrl, origin));
            }
        }

        const DownloadOutcome outcome = Download(c.url, dir.Path(), Waiting);

        EXPECT_TRUE(outcome.read);
        // Every report names the file that the body goes to.
        EXPECT_EQ(outcome.savedAs, Utf8Path(dir.Path() / PathFromUtf8(c.saved)));
        for (const auto& report : outcome.progress) {
            EXPECT_EQ(report.fileName, Utf8Path(dir.Path() / PathFromUtf8(c.saved)));
        }
        EXPECT_EQ(VisibleEntries(dir.Path()), c.after);
        EXPECT_EQ(ReadWholeFile(dir / c.saved), "new");
        // The new file carries the URL it came from as its mark, which is what lets a later
        // download of the same link find and replace it.
        EXPECT_EQ(MarkOf(dir / c.saved, PartAttribute::OriginUrl), c.url);
        for (const auto& [file, origin] : c.before) {
            if (file != c.saved && !file.ends_with('/')) {
                EXPECT_EQ(ReadWholeFile(dir / file), "old " + file);
            }
        }
    }
}
