// One file over several connections, against a server of ours that answers ranged
// requests the ways real ones do, well and badly: the file that is left, and that no
// byte of a wrong answer lands in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "httpreader/ByteRanges.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/FileMarks.h"
#include "tests/support/HostRules.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;
using TS = TestServer;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t Size = 24 * MiB;

// A version of the served file: its tag, and where in the test pattern its bytes begin.
struct Version {
    std::string tag;
    std::uint64_t shift = 0;
};
const Version First{"\"v1\"", 0};
const Version Second{"\"v2\"", 7};

std::string Expected(const Version& version, std::int64_t size = Size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::int64_t i = 0; i < size; ++i) {
        bytes[i] = TS::PatternByte(version.shift + i);
    }
    return bytes;
}

// `count` bytes of the version from `offset` on, at about 6 MiB/s: slow enough for the
// reader to find more connections worth their while.
void AddPaced(TS::Script& script, const Version& version, std::int64_t offset, std::int64_t count) {
    constexpr std::int64_t Piece = 64 * 1024;
    for (std::int64_t at = 0; at < count; at += Piece) {
        script.push_back(
            TS::SendPatternFrom(version.shift + offset + at, std::min(Piece, count - at)));
        script.push_back(TS::Pause(10ms));
    }
}

std::string Header(const std::string& name, const std::string& value) {
    return name + ": " + value;
}

std::optional<std::string> HeaderOf(const std::string& head, const std::string& name) {
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const auto from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
}

struct Asked {
    std::int64_t first;
    std::int64_t last;
};

// "bytes=a-b" or "bytes=a-".
std::optional<Asked> RangeOf(const std::string& head) {
    const auto range = HeaderOf(head, "Range");
    if (!range || !range->starts_with("bytes=")) {
        return std::nullopt;
    }
    const auto dash = range->find('-');
    const std::string last = range->substr(dash + 1);
    return Asked{std::stoll(range->substr(6, dash - 6)),
                 last.empty() ? Size - 1 : std::stoll(last)};
}

TS::Script Whole(const Version& version) {
    TS::Script script = {TS::Send(
        TS::Response(200, {Header("Content-Length", std::to_string(Size)),
                           Header("ETag", version.tag), Header("Accept-Ranges", "bytes")}))};
    AddPaced(script, version, 0, Size);
    return script;
}

TS::Script Partial(const Version& version, const Asked& asked) {
    const std::int64_t count = asked.last - asked.first + 1;
    TS::Script script = {TS::Send(TS::Response(
        206, {Header("Content-Length", std::to_string(count)),
              Header("Content-Range", "bytes " + std::to_string(asked.first) + "-" +
                                          std::to_string(asked.last) + "/" + std::to_string(Size)),
              Header("ETag", version.tag), Header("Accept-Ranges", "bytes")}))};
    AddPaced(script, version, asked.first, count);
    return script;
}

// What a server that does ranges well answers, as of `version`.
TS::Script WellAnswered(const Version& version, const std::string& head) {
    const auto asked = RangeOf(head);
    if (!asked || HeaderOf(head, "If-Range") != version.tag) {
        return Whole(version);
    }
    return Partial(version, *asked);
}

// A server whose answers to ranged requests after the first one may be replaced.
class RangedServer {
public:
    // Sees each ranged request by its number (the first is 0) and may answer it itself.
    using Misbehaviour = std::function<std::optional<TS::Script>(int, const Asked&)>;

    // Serves the version that `version` names when a request comes.
    using Versions = std::function<Version()>;

    explicit RangedServer(
        Misbehaviour misbehaviour = nullptr, Versions version = [] { return First; }) {
        Serve(std::move(misbehaviour), std::move(version));
    }

    // Answers from now on with `misbehaviour` in the place of the well-behaved answers.
    void Serve(
        Misbehaviour misbehaviour, Versions version = [] { return First; }) {
        server_.RouteAnswer("/big.bin", [this, misbehaviour, version](const std::string& head) {
            const auto asked = RangeOf(head);
            if (asked && misbehaviour) {
                if (auto script = misbehaviour(ranged_++, *asked)) {
                    return *script;
                }
            }
            return WellAnswered(version(), head);
        });
    }

    std::string Url() const { return server_.Url("/big.bin"); }
    TS& Server() { return server_; }

    // The ranged requests, with the bytes each asked for.
    std::vector<Asked> RangesAsked() const {
        std::vector<Asked> asked;
        for (const std::string& head : server_.Requests()) {
            if (const auto range = RangeOf(head)) {
                asked.push_back(*range);
            }
        }
        return asked;
    }

private:
    TS server_;
    std::atomic<int> ranged_ = 0;
};

const DownloadOptions Options{.waitForWorkers = true, .retries = 2, .retrySecond = 5ms};

int MostConnections(const DownloadOutcome& outcome) {
    int most = 0;
    for (const auto& report : outcome.progress) {
        most = std::max(most, report.connections);
    }
    return most;
}

// The figures only ever grow, and never past the whole.
void ExpectSteadyFigures(const DownloadOutcome& outcome) {
    std::int64_t last = 0;
    for (const auto& report : outcome.progress) {
        EXPECT_EQ(report.total, Size);
        EXPECT_GE(report.readed, last);
        EXPECT_LE(report.readed, Size);
        last = report.readed;
    }
}

void ExpectWholeFile(const TempDir& dir, const Version& version) {
    ASSERT_TRUE(fs::exists(dir / "big.bin"));
    EXPECT_TRUE(ReadWholeFile(dir / "big.bin") == Expected(version)) << "the file differs";
    EXPECT_FALSE(fs::exists(dir / "big.bin.part"));
    EXPECT_EQ(MarkOf(dir / "big.bin", PartAttribute::Ranges), std::nullopt);
}

}  // namespace

TEST(Connections, ALargeFileComesOverSeveral) {
    RangedServer server;
    TempDir dir;
    const DownloadOutcome outcome = Download(server.Url(), dir.Path(), Options);

    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWholeFile(dir, First);
    ExpectSteadyFigures(outcome);
    EXPECT_GT(MostConnections(outcome), 1);
    // Each ranged request names the version, and each starts at a byte of its own.
    const auto requests = server.Server().Requests();
    ASSERT_GT(requests.size(), 1u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(HeaderOf(requests[i], "If-Range"), First.tag) << requests[i];
    }
    auto asked = server.RangesAsked();
    std::sort(asked.begin(), asked.end(), [](auto& a, auto& b) { return a.first < b.first; });
    EXPECT_TRUE(std::adjacent_find(asked.begin(), asked.end(), [](auto& a, auto& b) {
                    return a.first == b.first;
                }) == asked.end());
}

TEST(Connections, OneConnectionWhenAskedForOne) {
    RangedServer server;
    TempDir dir;
    DownloadOptions options = Options;
    options.connections = 1;
    const DownloadOutcome outcome = Download(server.Url(), dir.Path(), options);

    ExpectWholeFile(dir, First);
    EXPECT_EQ(server.Server().Requests().size(), 1u);
    EXPECT_EQ(MostConnections(outcome), 1);
}

// Wrong answers to the extra connections' requests: none is written, and the file
// comes whole all the same.
TEST(Connections, AWrongAnswerToARangeIsNeverWritten) {
    // Each wrong answer runs on, and is dropped: Wine's client reads the rest of each
    // dropped body before it lets the request go, which on a loaded machine holds up the
    // connections that fetch the file until one times out.
    if (!ClientDropsAStoppedBodyAtOnce()) {
        GTEST_SKIP() << "this client reads the rest of every dropped body first";
    }
    struct Case {
        const char* what;
        RangedServer::Misbehaviour misbehaviour;
    };
    // A 206 for the bytes asked for, shifted by `shift`, of a file of `total` bytes,
    // naming `tag` (none when empty), holding the bytes of `version`.
    const auto misranged = [](const Asked& asked, std::int64_t shift, std::int64_t total,
                              const std::string& tag, const Version& version) {
        const std::int64_t count = asked.last - asked.first + 1;
        std::vector<std::string> headers = {
            Header("Content-Length", std::to_string(count)),
            Header("Content-Range", "bytes " + std::to_string(asked.first + shift) + "-" +
                                        std::to_string(asked.last + shift) + "/" +
                                        std::to_string(total))};
        if (!tag.empty()) {
            headers.push_back(Header("ETag", tag));
        }
        TS::Script script = {TS::Send(TS::Response(206, headers))};
        AddPaced(script, version, asked.first + shift, count);
        return std::optional(script);
    };
    const Case cases[] = {
        {"the whole file instead of the range",
         [](int, const Asked&) { return std::optional(Whole(First)); }},
        {"another range than asked for",
         [&](int, const Asked& asked) { return misranged(asked, 1, Size, First.tag, First); }},
        {"another total",
         [&](int, const Asked& asked) { return misranged(asked, 0, Size + 1, First.tag, First); }},
        {"the range without a version",
         [&](int, const Asked& asked) { return misranged(asked, 0, Size, "", Second); }},
        {"416 for every range",
         [](int, const Asked&) {
             return std::optional(TS::Script{TS::Send(
                 TS::Response(416, {Header("Content-Range", "bytes */" + std::to_string(Size)),
                                    Header("Content-Length", "0")}))});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RangedServer server(c.misbehaviour);
        TempDir dir;
        const DownloadOutcome outcome = Download(server.Url(), dir.Path(), Options);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
        ExpectWholeFile(dir, First);
        ExpectSteadyFigures(outcome);
        EXPECT_FALSE(server.RangesAsked().empty());
    }
}

// A server that takes a few connections and refuses the rest, or breaks one: the others
// go on, and the file comes whole.
TEST(Connections, RefusedAndBrokenConnectionsLeaveTheFileWhole) {
    struct Case {
        const char* what;
        std::function<RangedServer::Misbehaviour(RangedServer&)> misbehaviour;
        int most;  // connections at once, at most
    };
    const Case cases[] = {
        {"429 with a wait",
         [](RangedServer&) -> RangedServer::Misbehaviour {
             return [](int n, const Asked&) -> std::optional<TS::Script> {
                 if (n > 2) {
                     return std::nullopt;
                 }
                 return TS::Script{TS::Send(TS::Response(
                     429, {Header("Retry-After", "1"), Header("Content-Length", "0")}))};
             };
         },
         8},
        {"503 with a wait",
         [](RangedServer&) -> RangedServer::Misbehaviour {
             return [](int n, const Asked&) -> std::optional<TS::Script> {
                 if (n % 2 == 0) {
                     return std::nullopt;
                 }
                 return TS::Script{TS::Send(TS::Response(
                     503, {Header("Retry-After", "2"), Header("Content-Length", "0")}))};
             };
         },
         8},
        {"two connections at most",
         [](RangedServer& server) -> RangedServer::Misbehaviour {
             return [&server](int, const Asked&) -> std::optional<TS::Script> {
                 if (server.Server().Serving() <= 2) {
                     return std::nullopt;
                 }
                 return TS::Script{TS::Send(TS::Response(503, {Header("Content-Length", "0")}))};
             };
         },
         2},
        {"a reset in the middle of a range",
         [](RangedServer&) -> RangedServer::Misbehaviour {
             return [](int n, const Asked& asked) -> std::optional<TS::Script> {
                 if (n != 1) {
                     return std::nullopt;
                 }
                 TS::Script script = Partial(First, asked);
                 script.resize(std::min<std::size_t>(script.size(), 9));  // about 256 KiB
                 script.push_back(TS::Reset());
                 return script;
             };
         },
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RangedServer refusing;
        refusing.Serve(c.misbehaviour(refusing));
        TempDir dir;
        const DownloadOutcome outcome = Download(refusing.Url(), dir.Path(), Options);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
        EXPECT_TRUE(outcome.retries.empty());
        ExpectWholeFile(dir, First);
        ExpectSteadyFigures(outcome);
        EXPECT_LE(MostConnections(outcome), c.most);
    }
}

// One connection far slower than the others: near the end a fresh one takes the back
// half of what it has left, so that the download does not wait for it.
TEST(Connections, AFarSlowerConnectionSharesItsRestWithAFreshOne) {
    // The slow one's range as it was asked: requests that come together may be numbered
    // in another order than the server took their heads in.
    std::mutex slowMutex;
    std::optional<Asked> slowAsked;
    RangedServer server([&](int n, const Asked& asked) -> std::optional<TS::Script> {
        if (n != 3) {
            return std::nullopt;
        }
        {
            std::lock_guard lock(slowMutex);
            slowAsked = asked;
        }
        // A sixtieth of the others' pace: its rest would take it over half a minute.
        TS::Script script = Partial(First, asked);
        for (TS::Step& step : script) {
            if (step.kind == TS::Step::Kind::Pause) {
                step.delay = 600ms;
            }
        }
        return script;
    });
    TempDir dir;
    const DownloadOutcome outcome = Download(server.Url(), dir.Path(), Options);

    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWholeFile(dir, First);
    std::lock_guard lock(slowMutex);
    ASSERT_TRUE(slowAsked.has_value());
    const Asked slow = *slowAsked;
    const auto asked = server.RangesAsked();
    ASSERT_GT(asked.size(), 4u);
    // A later request asks for less than a mebibyte inside the slow one's range: one
    // that finished takes at least that much, so a fresh one took it beside the slow one.
    std::string ranges;
    for (const Asked& each : asked) {
        ranges += std::to_string(each.first) + "-" + std::to_string(each.last) + " ";
    }
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                            [&](const Asked& later) {
                                return later.first > slow.first && later.first <= slow.last &&
                                       later.last - later.first + 1 < MiB;
                            }))
        << "slow " << slow.first << "-" << slow.last << "; asked " << ranges;
}

// A file replaced on the server while it comes: the finished file is all of the new
// version, never a mix of the two.
TEST(Connections, AFileThatChangesMeanwhileStartsOverWithTheNewVersion) {
    std::atomic<bool> changed = false;
    RangedServer server(
        [&](int n, const Asked&) -> std::optional<TS::Script> {
            if (n == 2) {
                changed = true;
            }
            return std::nullopt;
        },
        [&] { return changed ? Second : First; });
    TempDir dir;
    const DownloadOutcome outcome = Download(server.Url(), dir.Path(), Options);

    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ASSERT_EQ(outcome.retries.size(), 1u);
    EXPECT_NE(outcome.retries[0].find("changed on the server"), std::string::npos)
        << outcome.retries[0];
    ExpectWholeFile(dir, Second);
}

// A stop keeps what came over every connection, with its map; the next download asks
// only for what is missing.
TEST(Connections, AStopKeepsEveryRangeAndTheNextDownloadFetchesOnlyTheRest) {
    RangedServer server;
    TempDir dir;
    DownloadOptions stopping = Options;
    stopping.onProgress = StopOnceIn(Size / 2);
    const DownloadOutcome first = Download(server.Url(), dir.Path(), stopping);
    ASSERT_TRUE(first.endings.empty());
    ASSERT_TRUE(fs::exists(dir / "big.bin.part"));
    const auto map = MarkOf(dir / "big.bin.part", PartAttribute::Ranges);
    ASSERT_TRUE(map);
    const auto done = ByteRanges::Parse(*map, Size);
    ASSERT_TRUE(done) << *map;
    EXPECT_GE(done->Size(), first.LastReaded() - 4 * MiB);
    // Every range that the map names holds the file's bytes.
    const std::string part = ReadWholeFile(dir / "big.bin.part");
    const std::string expected = Expected(First);
    for (const auto& range : done->Ranges()) {
        EXPECT_TRUE(part.compare(range.Begin, range.Size(), expected, range.Begin, range.Size()) ==
                    0)
            << range.Begin << "-" << range.End;
    }

    const std::size_t before = server.Server().Requests().size();
    const DownloadOutcome second = Download(server.Url(), dir.Path(), Options);
    EXPECT_EQ(second.endings, std::vector<std::string>{"copied " + std::to_string(Size)});
    ExpectWholeFile(dir, First);
    ASSERT_FALSE(second.progress.empty());
    EXPECT_EQ(second.progress.front().readed, done->Size());
    // Only the missing bytes are asked for again.
    std::int64_t asked = 0;
    const auto requests = server.Server().Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
        const auto range = RangeOf(requests[i]);
        ASSERT_TRUE(range) << requests[i];
        asked += range->last - range->first + 1;
        for (const auto& on : done->Ranges()) {
            EXPECT_TRUE(range->first >= on.End || range->first < on.Begin) << range->first;
        }
    }
    EXPECT_GE(asked, Size - done->Size());
}
