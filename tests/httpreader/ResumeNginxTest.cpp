// Going on with a transfer broken more than once, against a stock server that nobody
// here wrote. Linux only: nginx runs as a child of the test, which a Windows program
// under Wine cannot start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/FileMarks.h"
#include "tests/support/NginxServer.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/TempDir.h"

using vcl::Application;
namespace fs = std::filesystem;

namespace {

const std::string Existing = "the copy from before";

using Report = DownloadOutcome::Report;

const DownloadOptions Waiting{.waitForWorkers = true};

// Ends the transfer as the stop button does, once the report it runs in is done.
void Stop(THttpReader*& reader) {
    THttpReader* const stopping = std::exchange(reader, nullptr);
    if (stopping) {
        Application->Post([stopping] { delete stopping; });
    }
}

class ResumeFromNginx : public testing::Test {
protected:
    void SetUp() override {
        TempDir probe;
        if (!KeepsMarks(probe.Path())) {
            GTEST_SKIP() << "no marks kept here";
        }
    }
};

TEST_F(ResumeFromNginx, TransferBrokenTwiceCompletesOnTheThirdStartByteForByte) {
    constexpr std::int64_t Size = 8 << 20;
    TempDir served;
    const std::string body = RandomBytes(Size, 3);
    WriteWholeFile(served / "file", body);
    // Slow enough that each break lands inside a transfer.
    NginxServer nginx(served.Path().string(), 4 << 20);
    ASSERT_TRUE(nginx.Running());
    const std::string url = nginx.Url("/file");
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);
    const auto partSize = [&] {
        return static_cast<std::int64_t>(fs::file_size(dir / "file.part"));
    };

    // First start: the user stops it.
    const DownloadOutcome stopped = Download(url, dir.Path(),
                                             {.onProgress =
                                                  [](THttpReader*& reader, const Report& report) {
                                                      if (report.readed >= (1 << 20)) {
                                                          Stop(reader);
                                                      }
                                                  },
                                              .waitForWorkers = true});
    EXPECT_FALSE(stopped.read);
    EXPECT_EQ(ReadWholeFile(dir / "file"), Existing);
    const std::int64_t first = partSize();
    EXPECT_GE(first, 1 << 20);
    EXPECT_LT(first, Size);

    // Second start: it goes on from there, and the server dies under it.
    const DownloadOutcome broken =
        Download(url, dir.Path(),
                 {.onProgress =
                      [&](THttpReader*&, const Report& report) {
                          if (report.readed >= (4 << 20) && nginx.Running()) {
                              nginx.Kill();
                          }
                      },
                  .waitForWorkers = true});
    EXPECT_FALSE(broken.read);
    EXPECT_EQ(broken.endings, std::vector<std::string>{"error"});
    ASSERT_FALSE(broken.progress.empty());
    EXPECT_EQ(broken.progress.front().readed, first);
    EXPECT_EQ(ReadWholeFile(dir / "file"), Existing);
    const std::int64_t second = partSize();
    EXPECT_GE(second, 4 << 20);
    EXPECT_LT(second, Size);

    // Third start: the rest, and the file is whole.
    ASSERT_TRUE(nginx.Start());
    const DownloadOutcome completed = Download(url, dir.Path(), Waiting);
    EXPECT_TRUE(completed.read);
    EXPECT_EQ(completed.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ASSERT_FALSE(completed.progress.empty());
    EXPECT_EQ(completed.progress.front().readed, second);
    const std::string held = ReadWholeFile(dir / "file");
    EXPECT_EQ(held.size(), body.size());
    EXPECT_TRUE(held == body);
    EXPECT_FALSE(fs::exists(dir / "file.part"));
    EXPECT_EQ(MarkOf(dir / "file", PartAttribute::OriginUrl), url);

    // The server was asked for the rest only; the request it died in never reached its
    // log.
    const auto requests = nginx.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[0].range, "-");
    EXPECT_EQ(requests[1].status, 206);
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(second) + "-");
    EXPECT_EQ(requests[1].bodyBytesSent, static_cast<std::uint64_t>(Size - second));
}

}  // namespace
