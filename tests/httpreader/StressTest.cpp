// Many transfers in a row against a local server: started and stopped at every point
// of their course, then whole downloads. Nothing may pile up: threads, open files,
// memory. Run by the sanitizer builds too, where a leak or a race fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/HostRules.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;
using vcl::Application;
using vcl::TObject;
using TS = TestServer;

namespace {

// Dispatches until the process is back to `threads` threads; workers that free
// themselves end on their own, a moment after their last report.
bool ThreadsSettleAt(std::size_t threads) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ThreadCount() > threads && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(5ms);
    }
    return ThreadCount() <= threads;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

}  // namespace

// The stop button destroys the reader during its Read. Each cycle stops at another
// point: before the worker has reported anything, at its first report, or later on.
TEST(Stress, ThousandStartsAndStopsLeaveNothingBehind) {
    if (!ClientDropsAStoppedBodyAtOnce()) {
        GTEST_SKIP() << "this client reads the rest of every stopped body first";
    }
    TestServer server;
    // Far more body than a cycle waits for; the server gives up once the reader has.
    server.Route("/long.bin", {TS::Send(TS::Response(200, {"Content-Length: 100000000"})),
                               TS::SendPattern(100000000)});
    TempDir folder;
    const std::size_t threads = ThreadCount();
    const std::size_t files = OpenHandleCount();

    for (int cycle = 0; cycle < 1000; ++cycle) {
        auto reader = std::make_unique<THttpReader>(nullptr);
        reader->URL = server.Url("/long.bin");
        reader->SetLocalPath(folder.Path().string());
        const int stopAtReport = cycle % 3;  // 0: before any report
        int reports = 0;
        bool ended = false;
        const auto stop = [&] { Application->Post([&] { reader.reset(); }); };
        reader->OnProgress =
            TReadProgress(nullptr, [&](TObject*, std::int64_t, std::int64_t, const std::string&) {
                if (++reports == stopAtReport) {
                    stop();
                }
            });
        reader->OnCopired =
            TReadFinish(nullptr, [&](TObject*, std::int64_t, const std::string&) { ended = true; });
        reader->OnError = vcl::TNotifyEvent(nullptr, [&](TObject*) { ended = true; });
        if (stopAtReport == 0) {
            stop();
        }

        THttpReader* const started = reader.get();
        ASSERT_FALSE(started->Read()) << "cycle " << cycle;
        ASSERT_FALSE(reader) << "cycle " << cycle << ": Read returned before the stop";
        ASSERT_FALSE(ended) << "cycle " << cycle;
        // Reports already queued behind the stop may still have been handled.
        if (stopAtReport == 0) {
            ASSERT_EQ(reports, 0) << "cycle " << cycle;
        } else {
            ASSERT_GE(reports, stopAtReport) << "cycle " << cycle;
        }
    }

    EXPECT_TRUE(ThreadsSettleAt(threads)) << ThreadCount() << " threads, " << threads << " before";
    EXPECT_LE(OpenHandleCount(), files);
}

TEST(Stress, TwoHundredDownloadsInARowKeepMemoryFlat) {
    TestServer server;
    server.Route("/file.bin", {TS::Send(TS::Response(200, {"Content-Length: 262144"})),
                               TS::SendPattern(262144)});
    TempDir folder;
    const std::size_t threads = ThreadCount();
    const std::size_t files = OpenHandleCount();
    // The downloads do not wait for their workers, so that the thread count below sees
    // any that would not end on its own. The first ones grow the pools that later ones reuse.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Download(server.Url("/file.bin"), folder.Path()).read);
    }
    const std::size_t resident = ResidentKiB();

    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(Download(server.Url("/file.bin"), folder.Path()).read) << "download " << i;
    }

    EXPECT_EQ(std::filesystem::file_size(folder / "file.bin"), 262144u);
    EXPECT_TRUE(ThreadsSettleAt(threads)) << ThreadCount() << " threads, " << threads << " before";
    EXPECT_LE(OpenHandleCount(), files);
    testing::Test::RecordProperty("resident_kib_after_20", std::to_string(resident));
    testing::Test::RecordProperty("resident_kib_after_220", std::to_string(ResidentKiB()));
    if (!Sanitized) {  // a sanitizer holds freed memory back on purpose
        // A leak of even one receive buffer per download would show as 50 MiB.
        EXPECT_LT(ResidentKiB(), resident + 4 * 1024)
            << "resident " << resident << " KiB before, " << ResidentKiB() << " KiB after";
    }
}
