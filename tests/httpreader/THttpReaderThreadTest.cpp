// The download worker over the scripted Internet backend: the calls it makes, and
// what it makes of each answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "httpreader/THttpReaderThread.h"
#include "tests/support/ScriptedInternet.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkerRun.h"

using Calls = std::vector<std::string>;

namespace {

const std::string StatusQuery = "HttpQueryInfoA(request, 0x20000013, 4, 0)";
const std::string LengthQuery = "HttpQueryInfoA(request, 0x5, 1024, 0)";
const std::string ETagQuery = "HttpQueryInfoA(request, 0x36, 1024, 0)";
const std::string LastModifiedQuery = "HttpQueryInfoA(request, 0xb, 1024, 0)";
const std::string DispositionQuery = "HttpQueryInfoA(request, 0x2f, 1024, 0)";
const std::string UrlQuery = "InternetQueryOptionA(request, 34)";
const std::string Read = "InternetReadFile(request, 1025)";

ScriptedInternet::Script Answer(std::vector<std::string> lines, std::vector<std::string> chunks) {
    ScriptedInternet::Script script;
    script.responseLines = std::move(lines);
    script.bodyChunks = std::move(chunks);
    return script;
}

}  // namespace

TEST(THttpReaderThread, MakesTheCallsInOrderAndClosesInReverse) {
    TempDir dir;
    ScriptedInternet internet(Answer({"HTTP/1.0 200 OK", "Content-Length: 5"}, {"abc", "de"}));

    const WorkerRun run = RunWorker("http://host/dir/file.bin", dir.Folder());

    EXPECT_EQ(
        internet.Calls(),
        (Calls{
            R"(InternetOpenA("InternetReader", 0, null, null, 0))",
            R"(InternetConnectA(internet, "host/dir", 80, null, null, 3, 0, 0))",
            R"(HttpOpenRequestA(connection, "GET", "file.bin", "HTTP/1.1", null, null, 0x80000000, 0))",
            R"(HttpSendRequestA(request, null, 0, null, 0))",
            StatusQuery,
            LengthQuery,
            ETagQuery,
            LastModifiedQuery,
            DispositionQuery,
            UrlQuery,
            Read,
            Read,
            Read,
            "InternetCloseHandle(request)",
            "InternetCloseHandle(connection)",
            "InternetCloseHandle(internet)",
        }));
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.contentLength, 5);
    EXPECT_EQ(run.localFileName, dir.Folder() + "file.bin");
    EXPECT_EQ(ReadWholeFile(dir / "file.bin"), "abcde");
}

TEST(THttpReaderThread, FailureBeforeTheResponseShowsAsAFailedQuery) {
    // Each handle as the worker holds it: its name, or "null" where opening failed.
    struct Case {
        const char* name;
        void (*fail)(ScriptedInternet::Script&);
        std::string internet, connection, request;
    };
    const Case cases[] = {
        {"open", [](auto& s) { s.openFails = true; }, "null", "null", "null"},
        {"connect", [](auto& s) { s.connectFails = true; }, "internet", "null", "null"},
        {"request", [](auto& s) { s.openRequestFails = true; }, "internet", "connection", "null"},
        {"send", [](auto& s) { s.sendFails = true; }, "internet", "connection", "request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto script = Answer({"HTTP/1.0 200 OK", "Content-Length: 1"}, {"x"});
        c.fail(script);
        ScriptedInternet internet(script);

        const WorkerRun run = RunWorker("http://host/f", dir.Folder());

        Calls expected{
            R"(InternetOpenA("InternetReader", 0, null, null, 0))",
            "InternetConnectA(" + c.internet + R"(, "host", 80, null, null, 3, 0, 0))",
            "HttpOpenRequestA(" + c.connection +
                R"(, "GET", "f", "HTTP/1.1", null, null, 0x80000000, 0))",
            "HttpSendRequestA(" + c.request + ", null, 0, null, 0)",
        };
        // A request that was sent and failed is asked which proxy it went through.
        if (c.request != "null") {
            expected.push_back("InternetQueryOptionA(" + c.request + ", 38)");
        }
        for (const std::string& last :
             {"HttpQueryInfoA(" + c.request + ", 0x20000013, 4, 0)",
              "InternetCloseHandle(" + c.request + ")", "InternetCloseHandle(" + c.connection + ")",
              "InternetCloseHandle(" + c.internet + ")"}) {
            expected.push_back(last);
        }
        EXPECT_EQ(internet.Calls(), expected);
        EXPECT_FALSE(run.succeeded);
        EXPECT_TRUE(run.progress.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "f"));
    }
}

TEST(THttpReaderThread, ResponsesThatGiveNoUsableLengthOrStatusLeaveTheFileAlone) {
    const std::vector<std::vector<std::string>> responses = {
        {"HTTP/1.0 404 Not Found", "Content-Length: 4"},
        {"HTTP/1.0 500 Oops", "Content-Length: 4"},
        {"HTTP/1.0 200 OK", "Content-Length: " + std::string(1024, '1')},
        {"HTTP/1.0 200 OK", "Content-Length: -4"},
        {"HTTP/1.0 200 OK", "Content-Length: four"},
        {"HTTP/1.0 200 OK", "Content-Length: 9223372036854775808"},
        {"HTTP/1.0 200 OK", "Content-Length: "},
    };
    for (const auto& lines : responses) {
        SCOPED_TRACE(lines.back());
        TempDir dir;
        WriteWholeFile(dir / "f", "good old file");
        ScriptedInternet internet(Answer(lines, {"body"}));

        const WorkerRun run = RunWorker("http://host/f", dir.Folder());

        EXPECT_FALSE(run.succeeded);
        EXPECT_TRUE(run.progress.empty());
        EXPECT_EQ(ReadWholeFile(dir / "f"), "good old file");
        for (const std::string& call : internet.Calls()) {
            EXPECT_FALSE(call.starts_with("InternetReadFile")) << call;
        }
    }
}

TEST(THttpReaderThread, ReportsEveryChunkOfAtMost1025BytesOnTheUserInterfaceThread) {
    TempDir dir;
    const std::string big(3000, 'b');
    ScriptedInternet internet(Answer({"HTTP/1.0 200 OK", "Content-Length: 3001"}, {"a", big}));

    const WorkerRun run = RunWorker("host/data", dir.Folder());

    ASSERT_TRUE(run.succeeded);
    std::vector<std::int64_t> readed;
    for (const auto& report : run.progress) {
        readed.push_back(report.readed);
        EXPECT_EQ(report.totalSize, 3001);
        EXPECT_EQ(report.fileName, dir.Folder() + "data");
    }
    EXPECT_EQ(readed, (std::vector<std::int64_t>{1, 1026, 2051, 3001}));
    EXPECT_TRUE(run.progressOnUserInterfaceThread);
    EXPECT_TRUE(run.progressFromTheWorker);
    EXPECT_EQ(ReadWholeFile(dir / "data"), "a" + big);
}

TEST(THttpReaderThread, BodyLengthDecidesTheOutcome) {
    struct Case {
        const char* name;
        const char* length;
        std::vector<std::string> chunks;
        bool readFailsAtEnd;
        bool succeeded;
        const char* file;
        const char* part;  // null: no part file is left
    };
    const Case cases[] = {
        {"empty body replaces the file", "0", {}, false, true, "", nullptr},
        {"whole body", "6", {"abc", "def"}, false, true, "abcdef", nullptr},
        {"longer body is kept whole", "2", {"abc", "def"}, false, true, "abcdef", nullptr},
        {"body ends early", "10", {"abc"}, false, false, "previous contents", "abc"},
        {"read fails mid-body", "6", {"abc"}, true, false, "previous contents", "abc"},
        {"read fails before any byte", "6", {}, true, false, "previous contents", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteWholeFile(dir / "f", "previous contents");
        auto script =
            Answer({"HTTP/1.0 200 OK", std::string("Content-Length: ") + c.length}, c.chunks);
        script.readFailsAtEnd = c.readFailsAtEnd;
        ScriptedInternet internet(script);

        const WorkerRun run = RunWorker("http://h/f", dir.Folder());

        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(ReadWholeFile(dir / "f"), c.file);
        EXPECT_EQ(std::filesystem::exists(dir / "f.part"), c.part != nullptr);
        if (c.part) {
            EXPECT_EQ(ReadWholeFile(dir / "f.part"), c.part);
        }
        EXPECT_EQ(run.progress.size(), c.chunks.size());
        EXPECT_EQ(internet.Calls().back(), "InternetCloseHandle(internet)");
    }
}

TEST(THttpReaderThread, FileThatCannotBeCreatedIsAFailure) {
    TempDir dir;
    const struct {
        const char* url;
        std::string localPath;
    } cases[] = {
        {"http://h/f", dir.Folder() + "missing/"},  // no such folder
        {"http://h/f", "/proc/"},                   // a folder that refuses new files
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (" into " + c.localPath));
        ScriptedInternet internet(Answer({"HTTP/1.0 200 OK", "Content-Length: 1"}, {"x"}));
        const WorkerRun run = RunWorker(c.url, c.localPath);
        EXPECT_FALSE(run.succeeded);
        EXPECT_TRUE(run.progress.empty());
        EXPECT_EQ(internet.Calls().back(), "InternetCloseHandle(internet)");
    }
}
