// Whole downloads through the reader and the host's Internet client from servers that
// misbehave: odd statuses and lengths, bodies that lie, stalls, huge headers, redirects
// where they must not go, connections that end at once. Each case must end, with the
// outcome and the target file it should leave. TLS is in HostileTlsTest.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "httpreader/THttpReader.h"
#include "tests/httpreader/HostileServer.h"
#include "tests/support/Download.h"
#include "tests/support/HostRules.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace hostile;
using vcl::TObject;

namespace {

// ---------------------------------------------------------------------------------------
// One scripted server, one path: the response decides everything.

struct Case {
    const char* name;
    TS::Script answer = {};    // to the request for /file
    TS::Script onAccept = {};  // before the request is read
    Expected expected;
    bool fileBefore = true;  // a file of that name is there when the download starts
    bool stalls = false;     // the server goes silent: the short timeouts end it
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<Case> Cases() {
    const std::string body = Body(4000);
    const std::string twice = Body(6000);
    const auto ok = [&](std::vector<std::string> headers) {
        return Answer(200, std::move(headers), body);
    };
    const auto refused = [](int status) {
        return Answer(status, {Length("23")}, "what went wrong, in 23");
    };
    const auto redirect = [](std::string location) {
        return Answer(302, {"Location: " + location, Length("0")}, "");
    };
    // Short lines, to stay well below libcurl's cap on all the headers together.
    std::vector<std::string> manyHeaders;
    for (int i = 0; i < 10000; ++i) {
        manyHeaders.push_back("X" + std::to_string(i) + ": v");
    }
    manyHeaders.push_back(Length("4000"));
    // With their line ends: libcurl refuses a header line of 100 KiB or more.
    const std::string longLine = "X-Long: " + std::string(64 * 1024 - 10, 'h');
    const std::string tooLongLine = "X-Long: " + std::string(100 * 1024 - 10, 'h');

    const Expected untouched{false, File::Untouched, {}};
    const Expected complete{true, File::Complete, body};
    const auto partial = [&](std::size_t size) {
        return Expected{false, File::Partial, Body(size)};
    };

    return {
        // A status other than a success: its body is no file.
        {"Status204", Answer(204, {Length("23")}, "no content, yet a body"), {}, untouched},
        {"Status301WithoutLocation", Answer(301, {Length("6")}, "moved?"), {}, untouched},
        {"Status403", refused(403), {}, untouched},
        {.name = "Status404", .answer = refused(404), .expected = untouched, .fileBefore = false},
        {"Status500", refused(500), {}, untouched},
        {"Status503",
         Answer(503, {Length("23"), "Retry-After: 1"}, "what went wrong, in 23"),
         {},
         untouched},

        // The length frames the body: without a single valid one, nothing is saved. With
        // none at all, the body runs to the connection's close.
        {"LengthMissing", ok({}), {}, complete},
        {"LengthEmpty", ok({Length("")}), {}, untouched},
        {"LengthTwiceTheSame", ok({Length("4000"), Length("4000")}), {}, complete},
        {"LengthsConflicting", ok({Length("4000"), Length("3999")}), {}, untouched},
        {"LengthNegative", ok({Length("-4000")}), {}, untouched},
        {"LengthInHex", ok({Length("0xFA0")}), {}, untouched},
        {"LengthWithSpacesAround", ok({"Content-Length:   4000  \t"}), {}, complete},
        {"LengthWithSpaceInside", ok({Length("40 00")}), {}, untouched},
        {"Length2GiBWithShortBody", ok({Length("2147483648")}), {}, partial(4000)},
        {"LengthLargestWithShortBody", ok({Length("9223372036854775807")}), {}, partial(4000)},
        {"LengthPastLargest", ok({Length("9223372036854775808")}), {}, untouched},
        {"Length1100DigitsLong", ok({Length(std::string(1100, '7'))}), {}, untouched},

        // Bodies that do not match their length.
        {"BodyShort", Answer(200, {Length("10000")}, body), {}, partial(4000)},
        {"BodyLongerThanLength", Answer(200, {Length("4000")}, twice), {}, complete},
        {.name = "ClosesRightAfterTheHeaders",
         .answer = {TS::Send(TS::Response(200, {Length("4000")})), TS::Close()},
         .expected = untouched,
         .fileBefore = false},
        {"ResetMidBody",
         {TS::Send(TS::Response(200, {Length("10000")}, body)), TS::Pause(100ms), TS::Reset()},
         {},
         partial(4000)},

        // Silence: the no-data timeout ends each wait.
        {.name = "StallBeforeHeaders",
         .answer = {TS::Stall()},
         .expected = untouched,
         .stalls = true},
        {.name = "StallBetweenHeadersAndBody",
         .answer = {TS::Send(TS::Response(200, {Length("4000")})), TS::Stall()},
         .expected = untouched,
         .stalls = true},
        {.name = "StallMidBody",
         .answer = {TS::Send(TS::Response(200, {Length("10000")}, body)), TS::Stall()},
         .expected = partial(4000),
         .stalls = true},
        {.name = "AcceptsAndNeverAnswers",
         .onAccept = {TS::Stall()},
         .expected = untouched,
         .fileBefore = false,
         .stalls = true},

        // Headers out of proportion.
        {"HeaderLineOf64KiB", ok({longLine, Length("4000")}), {}, complete},
        {"HeaderLineOf100KiB", ok({tooLongLine, Length("4000")}), {}, untouched},
        {"TenThousandHeaders", ok(manyHeaders), {}, complete},

        // Redirects that must not be followed to the end.
        {"RedirectLoop", redirect("/file"), {}, untouched},
        {"RedirectToFile", redirect("file:///etc/passwd"), {}, untouched},
        {.name = "RedirectToFtp",
         .answer = redirect("ftp://127.0.0.1/file"),
         .expected = untouched,
         .fileBefore = false},

        // Connections that end before any answer.
        {.name = "ClosesRightAfterAccept",
         .onAccept = {TS::Close()},
         .expected = untouched,
         .fileBefore = false},
        {.name = "ResetRightAfterAccept", .onAccept = {TS::Reset()}, .expected = untouched},
        {.name = "ClosesRightAfterTheRequest",
         .answer = {TS::Close()},
         .expected = untouched,
         .fileBefore = false},
        // A head that the connection cuts before its blank line is no answer at all.
        {"ClosesInTheMiddleOfTheHead",
         {TS::Send("HTTP/1.1 200 OK\r\nContent-Le"), TS::Close()},
         {},
         untouched},
        {"ClosesBeforeTheBlankLine",
         {TS::Send("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n"), TS::Close()},
         {},
         untouched},
    };
}

class HostileResponse : public HostileServer, public testing::WithParamInterface<Case> {};

TEST_P(HostileResponse, EndsWithTheRightOutcomeAndFile) {
    const Case& c = GetParam();
    if (std::string_view(c.name) == "HeaderLineOf100KiB" && !ClientRefusesAHeaderLineOf100KiB()) {
        GTEST_SKIP() << "this client takes a header line of 100 KiB";
    }
    if (c.stalls) {
        ShortenTimeouts();
    }
    TestServer server;
    server.Route("/file", c.answer);
    server.OnAccept(c.onAccept);
    TempDir dir;
    if (c.fileBefore) {
        WriteWholeFile(dir / "file", Existing);
    }

    const DownloadOutcome outcome = Download(server.Url("/file"), dir.Folder(), Guarded);

    ExpectEnding(outcome, c.expected, dir / "file", c.fileBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileResponse, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// An answer that cannot be read is told apart from a connection that ended before any
// answer came; only the second may pass, so only it is tried again.
TEST_F(HostileServer, AnAnswerThatCannotBeReadIsNoCutConnection) {
    const struct {
        const char* name;
        TS::Script answer;
        bool cut;  // else the answer came and could not be read
    } cases[] = {
        {"length not a number", Answer(200, {Length("abc")}, "body"), false},
        {"no status line", {TS::Send("this is no HTTP\r\n\r\n")}, false},
        {"a status that is no number",
         {TS::Send("HTTP/1.1 2x0 OK\r\nContent-Length: 4\r\n\r\nbody")},
         false},
        {"closed after the request", {TS::Close()}, true},
        {"reset after the request", {TS::Reset()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "no status line" &&
            !ClientRefusesAnAnswerWithoutStatusLine()) {
            continue;  // read as an HTTP/0.9 body, as InternetClient's cases say
        }
        if ((std::string_view(c.name) == "length not a number" ||
             std::string_view(c.name) == "closed after the request") &&
            !ClientTellsAnUnreadableAnswerFromACutConnection()) {
            continue;
        }
        TestServer server;
        server.Route("/file", c.answer);
        TempDir dir;
        const std::string host = server.HostAndPort();

        const DownloadOutcome outcome = Download(
            server.Url("/file"), dir.Folder(),
            {.watchdog = Watchdog, .waitForWorkers = true, .retries = 2, .retrySecond = 1ms});

        EXPECT_FALSE(outcome.read);
        EXPECT_EQ(outcome.errorReason,
                  c.cut ? "The connection to " + host + " closed before an answer came"
                        : "The answer of " + host + " could not be read");
        EXPECT_EQ(outcome.retries.size(), c.cut ? 2u : 0u);
    }
}

// ---------------------------------------------------------------------------------------
// Cases with more than one server, or with TLS.

TEST_F(HostileServer, RedirectToAnotherPortDownloads) {
    TestServer first;
    TestServer second;
    const std::string body = Body(7000);
    second.Route("/there", TS::Ok(body));
    first.Route("/file", Answer(301, {"Location: " + second.Url("/there"), Length("0")}, ""));
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);

    const DownloadOutcome outcome = Download(first.Url("/file"), dir.Folder(), Guarded);

    // Saved under the name of where it came from, beside the file of the link's name.
    ExpectEnding(outcome, {true, File::Complete, body}, dir / "there", false);
    EXPECT_EQ(ReadWholeFile(dir / "file"), Existing);
    EXPECT_EQ(second.Requests().size(), 1u);
}

}  // namespace
