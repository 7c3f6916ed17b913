// What a failure says, and how a transfer that breaks for a cause that may pass heals by
// itself: against servers on 127.0.0.1 that fail the way real ones do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "httpreader/THttpReader.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSockets.h"

using namespace std::chrono_literals;
using TS = TestServer;
namespace fs = std::filesystem;

namespace {

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
    // Listening on port 0 makes the system pick a free port; closing it at once leaves a port that
    // refuses connections.
    std::uint16_t port = 0;
    testsockets::Close(testsockets::ListenOnLoopback(port));
    return port;
}

std::string Header(const std::string& name, const std::string& value) {
    return name + ": " + value;
}

// The whole body with a validator, cut after `cut` bytes by a broken connection.
TS::Script Broken(const std::string& body, std::size_t cut) {
    // The ETag validator is sent so that a resumed request can be tied to the same version of the
    // body; the brief pause before the reset lets the cut bytes reach the client first.
    return {
        TS::Send(TS::Response(
            200, {Header("Content-Length", std::to_string(body.size())), Header("ETag", "\"v1\"")},
            std::string_view(body).substr(0, cut))),
        TS::Pause(20ms), TS::Reset()};
}

// The rest of the body after `from`, as a server answers a range.
TS::Script Rest(const std::string& body, std::size_t from) {
    // For a 200000-byte body and from = 100000 this sends "bytes 100000-199999/200000" with
    // Content-Length 100000.
    return {TS::Send(TS::Response(
        206,
        {Header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                     std::to_string(body.size() - 1) + "/" +
                                     std::to_string(body.size())),
         Header("Content-Length", std::to_string(body.size() - from)), Header("ETag", "\"v1\"")},
        std::string_view(body).substr(from)))};
}

// The rest after `from`, broken again at `cut`.
TS::Script BrokenRest(const std::string& body, std::size_t from, std::size_t cut) {
    TS::Script rest = Rest(body, from);
    // Drops the body's tail from the first send step: with a 200000-byte body, from = 100000 and
    // cut = 150000, 50000 bytes are removed, so bytes 100000 through 149999 are sent while the
    // headers still announce the whole rest.
    rest[0].bytes.resize(rest[0].bytes.size() - (body.size() - cut));
    rest.push_back(TS::Pause(20ms));
    rest.push_back(TS::Reset());
    return rest;
}

std::string RangeAsked(const std::string& request) {
    // The leading CRLF matches only a header named exactly Range, not one whose name merely ends
    // in it.
    const auto at = request.find("\r\nRange: ");
    if (at == std::string::npos) {
        return "";
    }
    // The 9 skips "\r\nRange: ", so the result is just the value, such as "bytes=100000-", or ""
    // when no Range was sent.
    const auto start = at + 9;
    return request.substr(start, request.find("\r\n", start) - start);
}

// Five retries make six tries in all; a retry unit of 5 ms keeps the growing waits short in tests.
const DownloadOptions Healing{.waitForWorkers = true, .retries = 5, .retrySecond = 5ms};

}  // namespace

TEST(Healing, EveryFailureSaysWhy) {
    TestServer server;
    server.Route("/gone", {TS::Send(TS::Response(404, {Header("Content-Length", "0")}))});
    server.Route("/secret", {TS::Send(TS::Response(403, {Header("Content-Length", "0")}))});
    server.Route("/loop", {TS::Send(TS::Response(
                              302, {Header("Location", "/loop"), Header("Content-Length", "0")}))});
    server.Route(
        "/short",
        {TS::Send(TS::Response(200, {Header("Content-Length", "3000")}, std::string(1200, 's')))});
    server.Route("/busy", {TS::Send(TS::Response(503, {Header("Content-Length", "0")}))});
    server.Route("/file", TS::Ok("data"));
    // The refused case needs a port that is certain to have no listener.
    const int closed = ClosedPort();
    TempDir dir;
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // Each reason is the exact text a user would see.
    const struct {
        const char* name;
        std::string url;
        std::string folder;
        std::string reason;
    } cases[] = {
        {"not found", server.Url("/gone"), dir.Folder(), "The server answered 404 Not Found"},
        {"forbidden", server.Url("/secret"), dir.Folder(), "The server answered 403 Forbidden"},
        {"unknown host", "http://zelk-test.invalid/file", dir.Folder(),
         "The host \"zelk-test.invalid\" could not be found"},
        {"refused", "http://127.0.0.1:" + std::to_string(closed) + "/file", dir.Folder(),
         "The connection to 127.0.0.1:" + std::to_string(closed) + " was refused"},
        {"redirect loop", server.Url("/loop"), dir.Folder(), "Too many redirects from " + host},
        {"cut short", server.Url("/short"), dir.Folder(),
         "The connection closed after 1.2 kB of 3.0 kB"},
        {"a server's passing trouble", server.Url("/busy"), dir.Folder(),
         "The server answered 503 Service Unavailable"},
        {"no such folder", server.Url("/file"), dir.Folder() + "missing/",
         "The folder " + dir.Folder() + "missing does not exist"},
        {"another scheme", "ftp://127.0.0.1/file", dir.Folder(),
         "The URL cannot be used: only http and https links can be downloaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        const DownloadOutcome outcome = Download(c.url, c.folder, {.waitForWorkers = true});

        EXPECT_FALSE(outcome.read);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"error"});
        EXPECT_EQ(outcome.errorReason, c.reason);
    }
}

TEST(Healing, ABrokenConnectionGoesOnWithOnlyTheMissingBytes) {
    const std::string body = RandomBytes(200000, 1);
    const struct {
        const char* name;
        std::vector<std::size_t> cuts;  // where each broken try ends, in turn
    } cases[] = {
        {"once at half", {100000}},
        {"twice", {100000, 150000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        // Answers are served in order: for "twice", a cut at 100000, then the range from 100000
        // cut at 150000, then the rest from 150000 in whole.
        std::vector<TS::Script> answers = {Broken(body, c.cuts.front())};
        for (std::size_t i = 1; i < c.cuts.size(); ++i) {
            answers.push_back(BrokenRest(body, c.cuts[i - 1], c.cuts[i]));
        }
        answers.push_back(Rest(body, c.cuts.back()));
        server.RouteInTurn("/file", answers);
        TempDir dir;

        const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path(), Healing);

        EXPECT_TRUE(outcome.read);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied 200000"});
        EXPECT_TRUE(ReadWholeFile(dir / "file") == body);
        // One retry per broken try.
        ASSERT_EQ(outcome.retries.size(), c.cuts.size());
        EXPECT_TRUE(outcome.retries[0].starts_with("try 2 of 6 in 1: The connection closed after"))
            << outcome.retries[0];
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.cuts.size() + 1);
        // The first request asks for the whole body, with no Range header.
        EXPECT_EQ(RangeAsked(requests[0]), "");
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            // Each retry asks from exactly where the previous try ended, open-ended to the body's
            // end.
            EXPECT_EQ(RangeAsked(requests[i + 1]), "bytes=" + std::to_string(c.cuts[i]) + "-");
        }
        // The figures go on from where the broken try ended, never back.
        for (std::size_t i = 1; i < outcome.progress.size(); ++i) {
            EXPECT_GE(outcome.progress[i].readed, outcome.progress[i - 1].readed);
        }
        // On success the part is moved to the target name, so no part file remains.
        EXPECT_FALSE(fs::exists(dir / "file.part"));
    }
}

TEST(Healing, AConnectionThatBreaksEveryTimeFailsAfterFiveRetriesWithItsReason) {
    const std::string body = RandomBytes(100000, 2);
    TestServer server;
    // Each try brings ten more bytes and breaks again.
    std::vector<TS::Script> answers = {Broken(body, 50000)};
    // Five more answers, starting at 50000, 50010, and so on up to 50040, each adding ten bytes
    // before it breaks again.
    for (std::size_t at = 50000; at < 50050; at += 10) {
        answers.push_back(BrokenRest(body, at, at + 10));
    }
    server.RouteInTurn("/file", answers);
    TempDir dir;

    const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path(), Healing);

    EXPECT_FALSE(outcome.read);
    // Six requests: the first try and five retries; the reader then gives up.
    EXPECT_EQ(server.Requests().size(), 6u);
    ASSERT_EQ(outcome.retries.size(), 5u);
    // Waits of 1, 2, 4, 8 and 16.
    for (std::size_t i = 0; i < outcome.retries.size(); ++i) {
        // The i-th retry waits 1 << i units: 1, 2, 4, 8 and 16.
        EXPECT_TRUE(outcome.retries[i].starts_with("try " + std::to_string(i + 2) + " of 6 in " +
                                                   std::to_string(1 << i) + ":"))
            << outcome.retries[i];
    }
    // The final error carries the reason of the last broken try.
    EXPECT_TRUE(outcome.errorReason.starts_with("The connection closed after"))
        << outcome.errorReason;
    // What came stays in the part, for the next start to go on with.
    EXPECT_EQ(fs::file_size(dir / "file.part"), 50000u + 5 * 10);
}

TEST(Healing, TheServerSaysHowLongToWaitAndWhatWillNotPass) {
    struct Case {
        const char* name;
        std::vector<TS::Script> answers;
        bool copied;
        std::vector<std::string> retries;
        std::size_t requests;
    };
    // Retry-After sets the wait: "2" gives a wait of 2, a date already past gives 0, and a 404 is
    // final, so only one request is made.
    const Case cases[] = {
        {"503 with Retry-After",
         {{TS::Send(
              TS::Response(503, {Header("Retry-After", "2"), Header("Content-Length", "0")}))},
          TS::Ok("at last")},
         true,
         {"try 2 of 6 in 2: The server answered 503 Service Unavailable"},
         2},
        {"429 with a date long past",
         {{TS::Send(TS::Response(429, {Header("Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"),
                                       Header("Content-Length", "0")}))},
          TS::Ok("at last")},
         true,
         {"try 2 of 6 in 0: The server answered 429 Too Many Requests"},
         2},
        {"404 is not tried again",
         {{TS::Send(TS::Response(404, {Header("Content-Length", "0")}))}, TS::Ok("never")},
         false,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.RouteInTurn("/file", c.answers);
        TempDir dir;

        const DownloadOutcome outcome = Download(server.Url("/file"), dir.Path(), Healing);

        EXPECT_EQ(outcome.read, c.copied);
        EXPECT_EQ(outcome.retries, c.retries);
        EXPECT_EQ(server.Requests().size(), c.requests);
    }
}

TEST(Healing, AStopEndsAWaitAtOnce) {
    TestServer server;
    server.Route("/file", {TS::Send(TS::Response(
                              503, {Header("Retry-After", "30"), Header("Content-Length", "0")}))});
    TempDir dir;
    std::chrono::steady_clock::time_point stopped;

    const DownloadOutcome outcome =
        Download(server.Url("/file"), dir.Path(),
                 {.onRetry =
                      [&](THttpReader*& reader) {
                          stopped = std::chrono::steady_clock::now();
                          vcl::Application->Post(
                              [stopping = std::exchange(reader, nullptr)] { delete stopping; });
                      },
                  .waitForWorkers = true,
                  .retries = 5,
                  .retrySecond = 1000ms});

    // Thirty seconds of waiting would be far more than this.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_FALSE(outcome.read);
    // A download that is stopped reports neither a copy nor an error.
    EXPECT_TRUE(outcome.endings.empty());
    // The stop must come before any retry request is sent.
    EXPECT_EQ(server.Requests().size(), 1u);
}
