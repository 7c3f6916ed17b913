// Whole downloads through the reader and the libcurl client, against servers on
// 127.0.0.1: the project's scripted server, and Python's stock http.server.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "tests/support/Download.h"
#ifndef _WIN32
#include "tests/support/PythonServer.h"
#endif
#include "tests/support/HostRules.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;
using vcl::Application;
using vcl::TObject;

namespace {

// Written into the target folder before a download, so that a case can show that a failed transfer
// left the earlier file's bytes in place.
const std::string Existing = "the file that was there before";

}  // namespace

TEST(Download, BodyArrivesByteForByte) {
    TestServer server;
    // Seed 1 and 5 MiB plus 3 bytes, so the body does not end on a round buffer boundary.
    const std::string body = RandomBytes(5 * 1024 * 1024 + 3, 1);
    server.Route("/data.bin", TestServer::Ok(body));
    TempDir dir;

    const DownloadOutcome outcome = Download(server.Url("/data.bin"), dir.Path().string());

    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(body.size())});
    // 5242883 / 1025 is 5115, so the reader must report progress at least about once per KiB
    // received, not only at the end.
    EXPECT_GE(outcome.ProgressReports(), int(body.size() / 1025));
    EXPECT_EQ(outcome.LastReaded(), int(body.size()));
    // EXPECT_TRUE rather than EXPECT_EQ, so that a mismatch does not print five megabytes.
    EXPECT_TRUE(ReadWholeFile(dir / "data.bin") == body);
}

TEST(Download, EachResponseLeavesTheFileAsItShould) {
    using TS = TestServer;
    // 1100 digits, more than the reader's header buffer holds for one value.
    const std::string longValue(1100, '9');
    struct Case {
        const char* name;
        TS::Script script;
        bool succeeds;
        std::string file;                                // what the file holds afterwards
        std::optional<std::string> part = std::nullopt;  // what its part file holds, if any
    };
    // Each failing case expects the earlier file to remain; a part file appears only where some
    // body bytes arrived before the failure.
    const Case cases[] = {
        {"empty body replaces the file", TS::Ok(""), true, ""},
        {"no length, to the connection's close",
         {TS::Send(TS::Response(200, {}, "body without length"))},
         true,
         "body without length"},
        {"404 with a body",
         {TS::Send(TS::Response(404, {"Content-Length: 9"}, "not found"))},
         false,
         Existing},
        {"body ends early",
         {TS::Send(TS::Response(200, {"Content-Length: 1000"}, "partial"))},
         false,
         Existing,
         "partial"},
        {"connection reset mid-body",
         {TS::Send(TS::Response(200, {"Content-Length: 1000"}, "partial")), TS::Pause(50ms),
          TS::Reset()},
         false,
         Existing,
         "partial"},
        {"length too long for the header buffer",
         {TS::Send(TS::Response(200, {"Content-Length: " + longValue}, "x"))},
         false,
         Existing},
        {"garbage length",
         {TS::Send(TS::Response(200, {"Content-Length: lots"}, "x"))},
         false,
         Existing},
        {"negative length",
         {TS::Send(TS::Response(200, {"Content-Length: -1"}, "x"))},
         false,
         Existing},
        {"length past 2 GiB, body short",
         {TS::Send(TS::Response(200, {"Content-Length: 2147483648"}, "x"))},
         false,
         Existing,
         "x"},
        {"length past 64 bits",
         {TS::Send(TS::Response(200, {"Content-Length: 9223372036854775808"}, "x"))},
         false,
         Existing},
        {"lengths that disagree",
         {TS::Send(TS::Response(200, {"Content-Length: 5", "Content-Length: 10"}, "0123456789"))},
         false,
         Existing},
        // No length to the HTTP library either: the body runs to the connection's close.
        {"length that is no header",
         {TS::Send(TS::Response(200, {"Content-Length : 3"}, "0123456789"))},
         true,
         ClientIgnoresANameWithABlankBeforeItsColon() ? "0123456789" : "012"},
        // The body is saved under the name of where it came from (see SavedNameTest).
        {"redirect",
         {TS::Send(TS::Response(301, {"Location: /elsewhere", "Content-Length: 0"}))},
         true,
         Existing},
    };
    // Each case gets its own server and folder, so no file or request carries over; /elsewhere is
    // only reached by the redirect case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.Route("/file", c.script);
        server.Route("/elsewhere", TS::Ok("moved here"));
        TempDir dir;
        // Seeding the target lets every failing case prove the earlier file was not replaced or
        // truncated.
        WriteWholeFile(dir / "file", Existing);

        const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path().string());

        EXPECT_EQ(outcome.read, c.succeeds);
        // Exactly one ending per download; a second report would break the single-outcome rule the
        // reader keeps.
        ASSERT_EQ(outcome.endings.size(), 1u);
        // The single ending is "error" exactly when the case fails, and otherwise a "copied"
        // report.
        EXPECT_EQ(outcome.endings[0] == "error", !c.succeeds);
        EXPECT_EQ(ReadWholeFile(dir / "file"), c.file);
        // A part file must exist only where the case expects one, so that failures before any body
        // byte leave nothing behind.
        EXPECT_EQ(std::filesystem::exists(dir / "file.part"), c.part.has_value());
        if (c.part) {
            EXPECT_EQ(ReadWholeFile(dir / "file.part"), *c.part);
        }
    }
}

TEST(Download, MissingFolderIsAnError) {
    TestServer server;
    server.Route("/file", TestServer::Ok("data"));
    TempDir dir;

    const DownloadOutcome outcome =
        Download(server.Url("/file"), (dir / "no-such-folder").string());

    EXPECT_FALSE(outcome.read);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"error"});
    // The reader must not create the missing folder to make the download succeed.
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST(Download, StopDuringAStalledBodyEndsAtOnceAndNothingIsReportedAfter) {
    TestServer server;
    // Only 5000 of the announced 100000 bytes are sent before the server goes silent, so the body
    // can never finish by itself.
    server.Route("/stall", {TestServer::Send(TestServer::Response(200, {"Content-Length: 100000"},
                                                                  std::string(5000, 's'))),
                            TestServer::Stall()});
    TempDir dir;
    vcl::TComponent owner(nullptr);
    // The reader is created with new because deleting it, inside the posted task, is how the
    // download is stopped.
    auto* reader = new THttpReader(&owner);
    reader->URL = server.Url("/stall");
    reader->SetLocalPath(dir.Path().string());
    int reportsAfterStop = 0;
    bool stopped = false;
    int endings = 0;
    std::chrono::steady_clock::time_point stopAt;
    reader->OnProgress = TReadProgress(
        nullptr, [&](TObject*, std::int64_t, std::int64_t readed, const std::string&) {
            // Counts each progress report that arrives once the stop has begun; the test needs
            // zero.
            reportsAfterStop += stopped;
            if (readed == 5000) {
                // All that will come has come: stop a little later, inside the wait.
                Application->Post([&] {
                    std::this_thread::sleep_for(100ms);
                    stopAt = std::chrono::steady_clock::now();
                    stopped = true;
                    delete reader;
                });
            }
        });
    reader->OnCopired =
        TReadFinish(nullptr, [&](TObject*, std::int64_t, const std::string&) { ++endings; });
    reader->OnError = vcl::TNotifyEvent(nullptr, [&](TObject*) { ++endings; });

    // Read returns false when the reader is destroyed mid-transfer.
    EXPECT_FALSE(reader->Read());
    const auto returned = std::chrono::steady_clock::now();

    // A stop that waited for the network would take seconds.
    EXPECT_LT(returned - stopAt, Scaled(100ms));
    // Waits until every worker thread has ended, so late reports can be checked below.
    vcl::TThread::TerminateAllAndWait();  // the worker has let go of the network
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, Scaled(100ms));
    // Dispatches anything still queued, so a report posted before the worker ended would be
    // counted now.
    Application->ProcessMessages();
    EXPECT_EQ(reportsAfterStop, 0);
    EXPECT_EQ(endings, 0);
    // The stop must not promote the part to the target name; the 5000 bytes stay in the part file.
    EXPECT_FALSE(std::filesystem::exists(dir / "stall"));
    EXPECT_EQ(ReadWholeFile(dir / "stall.part").size(), 5000u);
}

TEST(Download, WaitingForAQuietServerCostsTheUserInterfaceThreadNoTime) {
    TestServer server;
    // Eight bytes are announced, four are sent, then the server is silent for a scaled 800 ms
    // before sending the rest.
    server.Route("/slow",
                 {TestServer::Send(TestServer::Response(200, {"Content-Length: 8"}, "half")),
                  TestServer::Pause(Scaled(800ms)), TestServer::Send("done")});
    TempDir dir;
    // Returns the CPU time, kernel plus user, spent so far by the calling thread only.
    const auto threadCpu = [] {
#ifdef _WIN32
        FILETIME created, exited, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
        // FILETIME counts 100 ns units, so dividing by 10 gives microseconds: 10,000,000 units is
        // 1,000,000 µs, one second.
        const auto ticks = [](const FILETIME& time) {
            return std::chrono::microseconds(
                ((static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10);
        };
        return ticks(kernel) + ticks(user);
#else
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        // Seconds and microseconds of user and system time are summed separately, and the
        // microsecond parts may exceed one second together.
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
#endif
    };

    const auto before = threadCpu();
    const DownloadOutcome outcome = Download(server.Url("/slow"), dir.Path().string());
    const auto spent = threadCpu() - before;

    EXPECT_TRUE(outcome.read);
    // A wait that polled would spend the whole pause on this thread; the sanitizers
    // slow the thread's own work and the pause alike.
    EXPECT_LT(spent, Scaled(200ms));
}

// Python runs on the Linux side; a Windows program under Wine starts none.
#ifndef _WIN32
TEST(Download, FromPythonsHttpServer) {
    TempDir served;
    const std::string body = RandomBytes(2 * 1024 * 1024 + 1, 1);
    // The name holds a space, and the URL below passes it unencoded, so the reader must cope with
    // it.
    WriteWholeFile(served / "peer file.bin", body);
    PythonServer server(PythonServer::HttpServer(served.Path()));
    // Port 0 means the Python server did not come up; the rest would be meaningless.
    ASSERT_GT(server.Port(), 0) << "python3 -m http.server did not start";
    TempDir dir;

    const DownloadOutcome outcome =
        Download("http://127.0.0.1:" + std::to_string(server.Port()) + "/peer file.bin",
                 dir.Path().string());

    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(ReadWholeFile(dir / "peer file.bin") == body);

    // http.server answers 404 for an absent file, which must fail without creating the target.
    const DownloadOutcome missing = Download(
        "http://127.0.0.1:" + std::to_string(server.Port()) + "/absent.bin", dir.Path().string());
    EXPECT_FALSE(missing.read);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.bin"));
}

// Past what a signed 32-bit count holds: the length, the count, the reports and the
// outcome all carry the whole size.
#endif

TEST(LargeFile, BodyPast2GiBArrivesWhole) {
    // 2^31 + 1000 is 2147484648 bytes, past the largest signed 32-bit value.
    constexpr std::uint64_t Size = (std::uint64_t{1} << 31) + 1000;
    TestServer server;
    server.Route(
        "/big.bin",
        {TestServer::Send(TestServer::Response(200, {"Content-Length: " + std::to_string(Size)})),
         TestServer::SendPattern(Size)});
    TempDir dir;

    const DownloadOutcome outcome = Download(server.Url("/big.bin"), dir.Path().string());

    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    EXPECT_EQ(outcome.LastReaded(), static_cast<std::int64_t>(Size));
    // ASSERT here, since reading windows from a file of the wrong size would only pile up
    // failures.
    ASSERT_EQ(std::filesystem::file_size(dir / "big.bin"), Size);
    // The pattern at the start, across the 2 GiB mark, and at the end.
    std::ifstream file(dir / "big.bin", std::ios::binary);
    // 0 covers the start; 2^31 − 4096 is a window that ends on the last byte below 2^31; Size −
    // 4096, which is 2^31 − 3096, crosses 2^31 and ends on the last byte.
    for (const std::uint64_t at :
         {std::uint64_t{0}, (std::uint64_t{1} << 31) - 4096, Size - 4096}) {
        std::string bytes(4096, '\0');
        file.seekg(static_cast<std::streamoff>(at));
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // ASSERT stops at the first wrong byte, rather than reporting up to 4096 of them.
            ASSERT_EQ(bytes[i], TestServer::PatternByte(at + i)) << "at " << at + i;
        }
    }
}
