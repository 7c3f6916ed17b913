// Going on with a transfer that an earlier one left unfinished: what is asked of the
// server, which answers are taken as the rest, and that no file ever mixes versions.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "httpreader/ByteRanges.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReader.h"
#include "httpreader/THttpReaderThread.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/Download.h"
#include "tests/support/FileMarks.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using vcl::Application;
using vcl::TObject;
using TS = TestServer;
namespace fs = std::filesystem;

namespace {

const std::string Existing = "the copy from before";

// Each download waits for its worker, so that the next one starts on a quiet part file.
const DownloadOptions Waiting{.waitForWorkers = true};

void SetAttribute(const fs::path& file, const char* name, const std::string& value) {
    ASSERT_TRUE(SetMark(file, name, value)) << name;
}

// The part an earlier transfer of `url` left in `folder`: `bytes`, of a version with this
// validator (none when empty) and total.
void PlantPart(const fs::path& folder, const std::string& url, const std::string& bytes,
               const std::string& validator, std::int64_t total) {
    const fs::path part = folder / "file.part";
    WriteWholeFile(part, bytes);
    SetAttribute(part, PartAttribute::OriginUrl, url);
    if (!validator.empty()) {
        SetAttribute(part, PartAttribute::Validator, validator);
    }
    SetAttribute(part, PartAttribute::Total, std::to_string(total));
}

// Where the temporary folder's file system keeps no marks, nothing can resume: the
// cases here need them.
class Resume : public testing::Test {
protected:
    void SetUp() override {
        TempDir probe;
        if (!KeepsMarks(probe.Path())) {
            GTEST_SKIP() << "no marks kept here";
        }
    }
};

std::string Header(const std::string& name, const std::string& value) {
    return name + ": " + value;
}

bool Asks(const std::string& request, const std::string& header) {
    return request.find("\r\n" + header + "\r\n") != std::string::npos;
}

TEST_F(Resume, AsksOnlyForTheRestOfTheSameVersionAndAddsIt) {
    TestServer server;
    const std::string url = server.Url("/file");
    const std::string body = RandomBytes(10000, 1);
    server.Route("/file", {TS::Send(TS::Response(206,
                                                 {Header("Content-Range", "bytes 4000-9999/10000"),
                                                  Header("Content-Length", "6000")},
                                                 std::string_view(body).substr(4000)))});
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);
    PlantPart(dir.Path(), url, body.substr(0, 4000), "\"v1\"", 10000);

    const DownloadOutcome outcome = Download(url, dir.Path(), Waiting);

    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied 10000"});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(Asks(requests[0], "Range: bytes=4000-")) << requests[0];
    EXPECT_TRUE(Asks(requests[0], "If-Range: \"v1\"")) << requests[0];
    // The figures start at what was there, and end at the whole.
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_EQ(outcome.progress.front().readed, 4000);
    EXPECT_EQ(outcome.progress.front().total, 10000);
    EXPECT_EQ(outcome.progress.back().readed, 10000);
    EXPECT_TRUE(ReadWholeFile(dir / "file") == body);
    EXPECT_FALSE(fs::exists(dir / "file.part"));
    // The finished file tells where it came from, and nothing else of ours.
    EXPECT_EQ(MarkOf(dir / "file", PartAttribute::OriginUrl), url);
    EXPECT_EQ(MarkOf(dir / "file", PartAttribute::Validator), std::nullopt);
    EXPECT_EQ(MarkOf(dir / "file", PartAttribute::Total), std::nullopt);
}

TEST_F(Resume, AnyOtherAnswerStartsOverFromTheFirstByte) {
    const std::string older = RandomBytes(10000, 1);
    const std::string newer = RandomBytes(11000, 2);
    const auto partial = [&](const char* range, std::string_view rest) {
        return TS::Script{TS::Send(TS::Response(
            206,
            {Header("Content-Range", range), Header("Content-Length", std::to_string(rest.size()))},
            rest))};
    };
    const TS::Script whole = {TS::Send(
        TS::Response(200, {Header("Content-Length", "11000"), Header("ETag", "\"v2\"")}, newer))};
    struct Case {
        const char* name;
        std::vector<TS::Script> answers;   // in turn
        std::string validator = "\"v1\"";  // saved with the part
        bool sameUrl = true;               // the part came from the URL downloaded now
        bool ranged = true;                // the first request asks for the rest
    };
    const Case cases[] = {
        {"a whole new version", {whole}},
        {"206 from another offset",
         {partial("bytes 3000-9999/10000", std::string_view(older).substr(3000)), whole}},
        {"206 of another total",
         {partial("bytes 4000-10999/11000", std::string_view(newer).substr(4000)), whole}},
        {"206 short of the end",
         {partial("bytes 4000-8999/10000", std::string_view(older).substr(4000, 5000)), whole}},
        {"206 of another version",
         {{TS::Send(TS::Response(206,
                                 {Header("Content-Range", "bytes 4000-9999/10000"),
                                  Header("Content-Length", "6000"), Header("ETag", "\"v2\"")},
                                 std::string_view(newer).substr(4000, 6000)))},
          whole}},
        {"206 without a range",
         {{TS::Send(TS::Response(206, {Header("Content-Length", "6000")},
                                 std::string_view(older).substr(4000)))},
          whole}},
        {"416",
         {{TS::Send(TS::Response(
              416, {Header("Content-Range", "bytes */11000"), Header("Content-Length", "0")}))},
          whole}},
        {"404", {{TS::Send(TS::Response(404, {Header("Content-Length", "0")}))}, whole}},
        {.name = "no validator saved", .answers = {whole}, .validator = "", .ranged = false},
        {.name = "a weak validator saved",
         .answers = {whole},
         .validator = "W/\"v1\"",
         .ranged = false},
        {.name = "another URL", .answers = {whole}, .sameUrl = false, .ranged = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TestServer server;
        const std::string url = server.Url("/file");
        server.RouteInTurn("/file", c.answers);
        WriteWholeFile(dir / "file", Existing);
        PlantPart(dir.Path(), c.sameUrl ? url : server.Url("/other/file"), older.substr(0, 4000),
                  c.validator, 10000);

        const DownloadOutcome outcome = Download(url, dir.Path(), Waiting);

        EXPECT_TRUE(outcome.read);
        EXPECT_TRUE(ReadWholeFile(dir / "file") == newer);
        // Another link's part is not this transfer's to take.
        EXPECT_EQ(fs::exists(dir / "file.part"), !c.sameUrl);
        ASSERT_FALSE(outcome.progress.empty());
        EXPECT_EQ(outcome.progress.front().readed, THttpReaderThread::ChunkSize);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.answers.size());
        EXPECT_EQ(requests.front().find("Range:") != std::string::npos, c.ranged);
        EXPECT_EQ(requests.back().find("Range:") != std::string::npos,
                  c.ranged && c.answers.size() == 1);
    }
}

}  // namespace

TEST_F(Resume, FindsThePartOfItsLinkWhateverItsName) {
    TestServer server;
    const std::string url = server.Url("/get?id=7");
    const std::string body = RandomBytes(10000, 4);
    server.Route(
        "/get?id=7",
        {TS::Send(TS::Response(
            206,
            {Header("Content-Range", "bytes 4000-9999/10000"), Header("Content-Length", "6000"),
             Header("Content-Disposition", "attachment; filename=\"report.pdf\"")},
            std::string_view(body).substr(4000)))});
    TempDir dir;
    WriteWholeFile(dir / "report.pdf.part", body.substr(0, 4000));
    SetAttribute(dir / "report.pdf.part", PartAttribute::OriginUrl, url);
    SetAttribute(dir / "report.pdf.part", PartAttribute::Validator, "\"v1\"");
    SetAttribute(dir / "report.pdf.part", PartAttribute::Total, "10000");

    const DownloadOutcome outcome = Download(url, dir.Path(), Waiting);

    EXPECT_TRUE(outcome.read);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(Asks(server.Requests()[0], "Range: bytes=4000-"));
    EXPECT_TRUE(ReadWholeFile(dir / "report.pdf") == body);
    EXPECT_FALSE(fs::exists(dir / "report.pdf.part"));
}

// A browser names its downloads in progress "<name>.part" too: such a part is never
// emptied, appended to, renamed or removed, whether the transfer succeeds or fails.
TEST_F(Resume, LeavesAPartThatIsNotItsOwnAlone) {
    const std::string foreign = "another program's download in progress";
    const std::string body = RandomBytes(5000, 5);
    // The reset waits until the body is in: one that came first could take the bytes
    // still unread with it.
    const auto bodyIn = std::make_shared<std::atomic<bool>>(false);
    DownloadOptions options = Waiting;
    options.onProgress = [bodyIn, &body](THttpReader*&, const DownloadOutcome::Report& report) {
        if (report.readed >= static_cast<std::int64_t>(body.size())) {
            *bodyIn = true;
        }
    };
    struct Case {
        const char* name;
        TS::Script answer;
        bool succeeds;
    };
    const Case cases[] = {
        {"whole", TS::Ok(body), true},
        {"cut short",
         {TS::Send(TS::Response(200, {Header("Content-Length", "9000")}, body)),
          TS::WaitUntil(bodyIn), TS::Reset()},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        const std::string url = server.Url("/file");
        server.Route("/file", c.answer);
        TempDir dir;
        WriteWholeFile(dir / "file.part", foreign);
        // Even one that names this very link as its origin, as browsers mark downloads.
        SetAttribute(dir / "file.part", PartAttribute::OriginUrl, url);

        const DownloadOutcome outcome = Download(url, dir.Path(), options);

        EXPECT_EQ(outcome.read, c.succeeds);
        EXPECT_EQ(ReadWholeFile(dir / "file.part"), foreign);
        EXPECT_EQ(MarkOf(dir / "file.part", PartAttribute::Validator), std::nullopt);
        EXPECT_EQ(fs::exists(dir / "file"), c.succeeds);
        if (c.succeeds) {
            EXPECT_TRUE(ReadWholeFile(dir / "file") == body);
        } else {
            // Its own part went beside it, to go on with later.
            EXPECT_EQ(ReadWholeFile(dir / "file.1.part"), body);
        }
    }
}

// Another instance of the program at work on the same part: this one leaves it to it.
TEST_F(Resume, LeavesAPartThatAnotherInstanceHolds) {
    TestServer server;
    const std::string url = server.Url("/file");
    const std::string body = RandomBytes(10000, 6);
    server.Route("/file", TS::Ok(body));
    TempDir dir;
    PlantPart(dir.Path(), url, body.substr(0, 4000), "\"v1\"", 10000);
    platform::files::File held = HoldAsAnotherInstance(dir / "file.part");
    ASSERT_TRUE(held.IsOpen());

    const DownloadOutcome outcome = Download(url, dir.Path(), Waiting);
    held.Close();

    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].find("Range:"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(dir / "file") == body);
    EXPECT_EQ(ReadWholeFile(dir / "file.part"), body.substr(0, 4000));
}

// A part filled in ranges, planted with its map: a map that fits goes on with every
// missing range, whatever the connections allowed; one that does not fit its part is not
// trusted, and the download starts over.
TEST_F(Resume, AMapOfRangesIsFollowedOnlyWhenItFitsItsPart) {
    constexpr std::int64_t Total = 30000;
    const std::string body = RandomBytes(Total, 5);
    struct Case {
        const char* what;
        std::string map;
        std::int64_t partSize;
        bool trusted;
    };
    const Case cases[] = {
        {"two ranges on disk", "0-9999,20000-24999", Total, true},
        {"a range that starts later", "5000-9999", Total, true},
        {"a part shorter than its total", "0-9999", Total - 1, false},
        {"a map past the total", "0-30000", Total, false},
        {"a map that is no map", "0-9999;20000-24999", Total, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        const std::string url = server.Url("/file");
        // What a server that does ranges answers, from the Range it is asked for.
        server.RouteAnswer("/file", [&](const std::string& head) {
            const auto at = head.find("Range: bytes=");
            if (at == std::string::npos) {
                return TS::Script{TS::Send(TS::Response(
                    200,
                    {Header("Content-Length", std::to_string(Total)), Header("ETag", "\"v1\"")},
                    body))};
            }
            const auto dash = head.find('-', at);
            const std::int64_t first = std::stoll(head.substr(at + 13, dash - at - 13));
            const std::string lastText = head.substr(dash + 1, head.find("\r\n", dash) - dash - 1);
            const std::int64_t last = lastText.empty() ? Total - 1 : std::stoll(lastText);
            return TS::Script{TS::Send(TS::Response(
                206,
                {Header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                             std::to_string(last) + "/" + std::to_string(Total)),
                 Header("Content-Length", std::to_string(last - first + 1)),
                 Header("ETag", "\"v1\"")},
                std::string_view(body).substr(first, last - first + 1)))};
        });
        TempDir dir;
        // The bytes the map names are the file's; the others are not.
        std::string part(c.partSize, 'x');
        const auto named = ByteRanges::Parse(c.map, Total);
        for (const auto& range : named ? named->Ranges() : std::vector<ByteRanges::Range>{}) {
            part.replace(range.Begin, range.Size(), body.substr(range.Begin, range.Size()));
        }
        PlantPart(dir.Path(), url, part, "\"v1\"", Total);
        SetAttribute(dir / "file.part", PartAttribute::Ranges, c.map);

        DownloadOptions options = Waiting;
        options.connections = 1;
        const DownloadOutcome outcome = Download(url, dir.Path(), options);

        EXPECT_EQ(outcome.endings, std::vector<std::string>{"copied 30000"});
        EXPECT_TRUE(ReadWholeFile(dir / "file") == body);
        EXPECT_FALSE(fs::exists(dir / "file.part"));
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].find("Range:") != std::string::npos, c.trusted) << requests[0];
        if (c.trusted) {
            // Only the missing ranges were asked for.
            const ByteRanges missing = named->Gaps(Total);
            EXPECT_TRUE(Asks(requests[0],
                             "Range: bytes=" + std::to_string(missing.Ranges()[0].Begin) + "-"))
                << requests[0];
            EXPECT_EQ(requests.size(), missing.Ranges().size());
            ASSERT_FALSE(outcome.progress.empty());
            EXPECT_EQ(outcome.progress.front().readed, named->Size());
        }
    }
}
