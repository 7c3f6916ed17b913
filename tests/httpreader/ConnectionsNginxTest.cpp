// One file over several connections from Debian's nginx, a peer that nobody here wrote:
// a cap on each request, ranges refused, a limit on connections, a file replaced while
// it comes, and a stop. The file that is left is always one version of the server's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "httpreader/ByteRanges.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/NginxServer.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t Size = 40 * MiB;
// Each request at 4 MiB/s: one connection alone would take ten seconds.
constexpr std::uint64_t Cap = 4 * MiB;
// Bytes a server may have sent on a connection that the reader closed once its range
// had been taken over: they are not written, but they were fetched.
constexpr std::int64_t InFlight = 4 * MiB;

const DownloadOptions Options{
    .waitForWorkers = true, .retries = 2, .retrySecond = std::chrono::milliseconds(5)};

int MostConnections(const DownloadOutcome& outcome) {
    int most = 0;
    for (const auto& report : outcome.progress) {
        most = std::max(most, report.connections);
    }
    return most;
}

std::uint64_t BytesSent(const std::vector<NginxServer::Request>& requests, std::size_t from = 0) {
    std::uint64_t sent = 0;
    for (std::size_t i = from; i < requests.size(); ++i) {
        sent += requests[i].bodyBytesSent;
    }
    return sent;
}

class ConnectionsFromNginx : public testing::Test {
protected:
    void Serve(const NginxServer::Options& options) {
        WriteWholeFile(served_ / "big.bin", body_);
        nginx_ = std::make_unique<NginxServer>(served_.Path().string(), options);
        ASSERT_TRUE(nginx_->Running());
    }
    std::string Url() const { return nginx_->Url("/big.bin"); }
    void ExpectWhole(const std::string& body) {
        ASSERT_TRUE(fs::exists(dir_ / "big.bin"));
        EXPECT_TRUE(ReadWholeFile(dir_ / "big.bin") == body) << "the file differs";
        EXPECT_FALSE(fs::exists(dir_ / "big.bin.part"));
    }

    const std::string body_ = RandomBytes(static_cast<std::size_t>(Size), 1);
    TempDir served_;
    TempDir dir_;
    std::unique_ptr<NginxServer> nginx_;
};

NginxServer::Options Capped(std::uint64_t rate = Cap) {
    NginxServer::Options options;
    options.rateLimit = rate;
    return options;
}

}  // namespace

TEST_F(ConnectionsFromNginx, ACapOnEachRequestIsOvercomeWithoutFetchingAByteTwice) {
    Serve(Capped());
    const DownloadOutcome outcome = Download(Url(), dir_.Path(), Options);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWhole(body_);
    EXPECT_GT(MostConnections(outcome), 2);
    const auto requests = nginx_->Requests();
    EXPECT_GT(requests.size(), 2u);
    EXPECT_LE(BytesSent(requests), static_cast<std::uint64_t>(Size + InFlight));
    for (const auto& request : requests) {
        EXPECT_TRUE(request.status == 200 || request.status == 206) << request.status;
    }
}

TEST_F(ConnectionsFromNginx, RangesRefusedLeaveOneConnectionThatFetchesItAll) {
    // Faster, since it all comes over one connection.
    NginxServer::Options options = Capped(4 * Cap);
    options.maxRanges = 0;
    Serve(options);
    const DownloadOutcome outcome = Download(Url(), dir_.Path(), Options);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWhole(body_);
    EXPECT_EQ(MostConnections(outcome), 1);
}

TEST_F(ConnectionsFromNginx, ALimitOfTwoConnectionsIsKept) {
    NginxServer::Options options = Capped();
    options.connectionLimit = 2;
    Serve(options);
    const DownloadOutcome outcome = Download(Url(), dir_.Path(), Options);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    EXPECT_TRUE(outcome.retries.empty());
    ExpectWhole(body_);
    EXPECT_LE(MostConnections(outcome), 2);
    const auto requests = nginx_->Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const auto& request) { return request.status == 503; }));
}

namespace {

// As a publisher replaces a file: the new one is written beside and renamed over the
// old. Its time differs, so nginx names another version.
void Replace(const fs::path& file, const std::string& newer) {
    const fs::path beside = file.string() + ".new";
    WriteWholeFile(beside, newer);
    fs::last_write_time(beside, fs::last_write_time(file) + std::chrono::seconds(10));
    fs::rename(beside, file);
}

}  // namespace

TEST_F(ConnectionsFromNginx, AFileReplacedAsTheConnectionsOpenComesWholeInItsNewVersion) {
    Serve(Capped());
    const std::string newer = RandomBytes(static_cast<std::size_t>(Size), 2);
    WriteWholeFile(served_ / "big.bin.new", newer);
    fs::last_write_time(served_ / "big.bin.new",
                        fs::last_write_time(served_ / "big.bin") + std::chrono::seconds(10));
    // Once the first answer has come (its part is made), before more connections open.
    std::jthread publisher([&](std::stop_token stop) {
        while (!stop.stop_requested() && !fs::exists(dir_ / "big.bin.part")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs::rename(served_ / "big.bin.new", served_ / "big.bin");
    });
    const DownloadOutcome outcome = Download(Url(), dir_.Path(), Options);
    publisher.request_stop();
    publisher.join();
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ASSERT_EQ(outcome.retries.size(), 1u);
    EXPECT_NE(outcome.retries[0].find("changed on the server"), std::string::npos)
        << outcome.retries[0];
    ExpectWhole(newer);
}

TEST_F(ConnectionsFromNginx, AFileReplacedLaterComesWholeInOneVersion) {
    Serve(Capped());
    const std::string newer = RandomBytes(static_cast<std::size_t>(Size), 2);
    bool replaced = false;
    DownloadOptions options = Options;
    options.onProgress = [&](THttpReader*&, const DownloadOutcome::Report& report) {
        if (report.readed >= Size / 3 && !replaced) {
            replaced = true;
            Replace(served_ / "big.bin", newer);
        }
    };
    const DownloadOutcome outcome = Download(Url(), dir_.Path(), options);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    const std::string got = ReadWholeFile(dir_ / "big.bin");
    EXPECT_TRUE(got == body_ || got == newer) << "the file mixes two versions";
}

TEST_F(ConnectionsFromNginx, AStopKeepsEveryRangeForTheNextDownload) {
    Serve(Capped());
    DownloadOptions stopping = Options;
    stopping.onProgress = StopOnceIn(Size / 2);
    const DownloadOutcome first = Download(Url(), dir_.Path(), stopping);
    ASSERT_TRUE(first.endings.empty());
    const auto map = ReadFileAttribute((dir_ / "big.bin.part").string(), PartAttribute::Ranges);
    ASSERT_TRUE(map);
    const auto done = ByteRanges::Parse(*map, Size);
    ASSERT_TRUE(done) << *map;
    EXPECT_GE(done->Size(), Size / 2);

    const std::size_t before = nginx_->Requests().size();
    const DownloadOutcome second = Download(Url(), dir_.Path(), Options);
    EXPECT_EQ(second.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWhole(body_);
    // What was on disk is not fetched again.
    EXPECT_LE(BytesSent(nginx_->Requests(), before),
              static_cast<std::uint64_t>(Size - done->Size() + InFlight));
}

// A file with too little left, once the first connection has begun, to pay for
// another keeps one connection: its part holds the first bytes one after another, with
// no map to sync, and a stop leaves what a later download goes on from as before.
TEST_F(ConnectionsFromNginx, OneConnectionAloneLeavesAPartOfFirstBytes) {
    // Just past what a split needs, so that any rate the probe sees leaves too little.
    constexpr std::int64_t Small = (16 << 20) + (64 << 10);
    const std::string small = body_.substr(0, Small);
    WriteWholeFile(served_ / "small.bin", small);
    Serve(Capped());
    DownloadOptions stopping = Options;
    stopping.onProgress = StopOnceIn(Small / 2);
    const std::string url = nginx_->Url("/small.bin");
    const DownloadOutcome first = Download(url, dir_.Path(), stopping);
    ASSERT_TRUE(first.endings.empty());
    EXPECT_EQ(MostConnections(first), 1);
    const fs::path part = dir_ / "small.bin.part";
    ASSERT_TRUE(fs::exists(part));
    EXPECT_EQ(ReadFileAttribute(part.string(), PartAttribute::Ranges), std::nullopt);
    const auto kept = static_cast<std::int64_t>(fs::file_size(part));
    EXPECT_LT(kept, Small);
    EXPECT_TRUE(ReadWholeFile(part) == small.substr(0, kept));

    const std::size_t before = nginx_->Requests().size();
    const DownloadOutcome second = Download(url, dir_.Path(), Options);
    EXPECT_EQ(second.endings, std::vector<std::string>{"copied " + std::to_string(Small)});
    EXPECT_TRUE(ReadWholeFile(dir_ / "small.bin") == small);
    const auto requests = nginx_->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(kept) + "-");
}
