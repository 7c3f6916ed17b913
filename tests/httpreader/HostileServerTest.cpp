// Whole downloads through the reader and the libcurl client from servers that misbehave:
// odd statuses and lengths, bodies that lie, stalls, huge headers, redirects where they
// must not go, TLS nobody vouches for, connections that end at once. Each case must end,
// with the outcome and the target file it should leave.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "httpreader/THttpReader.h"
#include "platform/wininet/TransferSettings.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/Download.h"
#include "tests/support/PythonServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;
using vcl::TObject;
using TS = TestServer;

namespace {

// Every case ends well within Bound, short timeouts included. A reader still waiting
// at Watchdog is abandoned, so that a hang fails its case and not the whole run.
constexpr auto Bound = 30s;
constexpr auto Watchdog = 60s;
// The timeouts of the cases that make the client wait on a silent server.
constexpr DWORD ShortTimeoutMs = 1000;

const std::string Existing = "the file that was there before";

std::string Body(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = TS::PatternByte(i);
    }
    return bytes;
}

std::string Length(std::string_view value) {
    return "Content-Length: " + std::string(value);
}

// Runs each download as the window does. A reader still waiting after Watchdog is
// destroyed, which ends its transfer, so that a hang fails the case instead of the whole run.
const DownloadOptions Guarded{.watchdog = Watchdog, .waitForWorkers = true};

void SetTimeout(DWORD option, DWORD milliseconds) {
    ASSERT_TRUE(InternetSetOptionA(nullptr, option, &milliseconds, sizeof milliseconds));
}

// Each case sets what it needs; every case starts and ends with the defaults.
class HostileServer : public testing::Test {
protected:
    void TearDown() override { RestoreDefaults(); }

    static void RestoreDefaults() {
        const auto defaultMs = static_cast<DWORD>(TransferSettings::DefaultTimeout.count());
        SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, defaultMs);
        SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, defaultMs);
        TrustExtraCertificates("");
    }

    static void ShortenTimeouts() {
        SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, ShortTimeoutMs);
        SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, ShortTimeoutMs);
    }
};

// What a case leaves in the target folder.
enum class File {
    Untouched,  // a file that was there keeps its bytes; where none was, none appears
    Complete,   // exactly the announced body
    Partial,    // untouched, and its part holds what came before the failure: a prefix
};

struct Expected {
    bool copied;
    File file;
    std::string bytes;  // Complete: what the file holds; Partial: what its part holds
};

void ExpectEnding(const DownloadOutcome& outcome, const Expected& expected,
                  const std::filesystem::path& target, bool fileBefore) {
    EXPECT_FALSE(outcome.hung);
    EXPECT_LT(outcome.took, Bound);
    EXPECT_EQ(outcome.read, expected.copied);
    ASSERT_EQ(outcome.endings.size(), 1u);
    if (expected.copied) {
        EXPECT_EQ(outcome.endings[0], "copied " + std::to_string(expected.bytes.size()));
    } else {
        EXPECT_EQ(outcome.endings[0], "error");
    }
    std::filesystem::path part = target;
    part += ".part";
    const auto expectHolds = [](const std::filesystem::path& file, const std::string& bytes) {
        const std::string held = ReadWholeFile(file);
        // Not EXPECT_EQ on the bytes, which would print them all.
        EXPECT_EQ(held.size(), bytes.size());
        EXPECT_TRUE(held == bytes);
    };
    if (expected.file == File::Complete) {
        expectHolds(target, expected.bytes);
        EXPECT_FALSE(std::filesystem::exists(part));
        return;
    }
    if (fileBefore) {
        EXPECT_EQ(ReadWholeFile(target), Existing);
    } else {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    if (expected.file == File::Partial) {
        expectHolds(part, expected.bytes);
    } else {
        EXPECT_FALSE(std::filesystem::exists(part));
    }
}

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

TS::Script Answer(int status, std::vector<std::string> headers, std::string_view body) {
    return {TS::Send(TS::Response(status, headers, body))};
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

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw std::runtime_error("no socket");
        }
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    operator int() const { return fd_; }

private:
    int fd_;
};

TEST_F(HostileServer, ConnectionThatIsNeverAcceptedEndsAtTheConnectTimeout) {
    // A listener that accepts nobody, with its queue already full: the next connection
    // attempt gets no answer at all.
    const Socket listener;
    const Socket filler;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ShortenTimeouts();
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);

    const DownloadOutcome outcome = Download("http://" + server + "/file", dir.Folder(), Guarded);

    ExpectEnding(outcome, {false, File::Untouched, {}}, dir / "file", true);
    // The same wait through the client itself: it is the timeout that ends it.
    using Handle = std::unique_ptr<void, decltype(&InternetCloseHandle)>;
    const Handle internet(InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0),
                          &InternetCloseHandle);
    const Handle connection(InternetConnectA(internet.get(), server.c_str(), 0, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0),
                            &InternetCloseHandle);
    const Handle request(
        HttpOpenRequestA(connection.get(), "GET", "file", nullptr, nullptr, nullptr, 0, 0),
        &InternetCloseHandle);
    EXPECT_FALSE(HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

// An authority, a server certificate it signed and one signed by nobody, all for
// 127.0.0.1, made afresh for the run.
class Certificates {
public:
    Certificates() {
        Run("req -x509 -nodes -days 1 -subj /CN=zelk-test-authority " + NewKey("authority") +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" +
            " -out " + Pem("authority"));
        WriteWholeFile(dir_ / "server.ext", "subjectAltName=IP:127.0.0.1\n");
        Run("req -new -nodes -subj /CN=127.0.0.1 " + NewKey("signed") + " -out " +
            Path("signed.csr"));
        Run("x509 -req -days 1 -set_serial 1 -in " + Path("signed.csr") + " -CA " +
            Pem("authority") + " -CAkey " + Path("authority.key") + " -extfile " +
            Path("server.ext") + " -out " + Pem("signed"));
        Run("req -x509 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 " +
            NewKey("selfsigned") + " -out " + Pem("selfsigned"));
    }

    std::string Pem(const std::string& name) const { return Path(name + ".pem"); }
    std::string KeyOf(const std::string& name) const { return Path(name + ".key"); }

private:
    std::string Path(const std::string& file) const { return (dir_ / file).string(); }
    std::string NewKey(const std::string& name) const {
        return "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout " + KeyOf(name);
    }
    static void Run(const std::string& arguments) {
        const std::string command = "openssl " + arguments + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }

    TempDir dir_;
};

class HostileTls : public HostileServer {
protected:
    static void SetUpTestSuite() { certificates = std::make_unique<Certificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    static std::unique_ptr<Certificates> certificates;
};
std::unique_ptr<Certificates> HostileTls::certificates;

TEST_F(HostileTls, OnlyAServerThatTheClientTrustsGetsTheFile) {
    struct TlsCase {
        const char* name;
        const char* certificate;
        bool trustAuthority;
        bool copied;
    };
    const TlsCase cases[] = {
        {"self-signed", "selfsigned", true, false},
        {"signed by an authority nobody trusts", "signed", false, false},
        {"signed by a trusted authority", "signed", true, true},
    };
    const std::string body = Body(300 * 1024 + 1);
    TempDir served;
    WriteWholeFile(served / "file", body);
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TrustExtraCertificates(c.trustAuthority ? certificates->Pem("authority") : ""));
        PythonServer server(PythonServer::HttpsServer(certificates->Pem(c.certificate),
                                                      certificates->KeyOf(c.certificate),
                                                      served.Path().string()));
        ASSERT_GT(server.Port(), 0);
        TempDir dir;

        const DownloadOutcome outcome = Download(
            "https://127.0.0.1:" + std::to_string(server.Port()) + "/file", dir.Folder(), Guarded);

        ExpectEnding(
            outcome,
            c.copied ? Expected{true, File::Complete, body} : Expected{false, File::Untouched, {}},
            dir / "file", false);
    }
}

// A body without a length over TLS ends with the connection: it is whole only when the
// server said so with its close-notify, for a cut connection looks the same otherwise.
TEST_F(HostileTls, ABodyToTheCloseIsWholeOnlyAfterTheCloseNotify) {
    const std::string body = Body(200 * 1024 + 3);
    TempDir served;
    WriteWholeFile(served / "file", body);
    ASSERT_TRUE(TrustExtraCertificates(certificates->Pem("authority")));
    for (const bool closeNotify : {true, false}) {
        SCOPED_TRACE(closeNotify ? "close-notify" : "no close-notify");
        PythonServer server(PythonServer::HttpsServer(
            certificates->Pem("signed"), certificates->KeyOf("signed"), served.Path().string()));
        ASSERT_GT(server.Port(), 0);
        TempDir dir;

        const DownloadOutcome outcome =
            Download("https://127.0.0.1:" + std::to_string(server.Port()) + "/file?" +
                         (closeNotify ? "close-notify" : "no-close-notify"),
                     dir.Folder(), Guarded);

        ExpectEnding(outcome,
                     closeNotify ? Expected{true, File::Complete, body}
                                 : Expected{false, File::Partial, body},
                     dir / "file", false);
    }
}

TEST_F(HostileTls, RedirectFromHttpToTrustedHttpsDownloads) {
    const std::string body = Body(50000);
    TempDir served;
    WriteWholeFile(served / "there", body);
    ASSERT_TRUE(TrustExtraCertificates(certificates->Pem("authority")));
    PythonServer secure(PythonServer::HttpsServer(
        certificates->Pem("signed"), certificates->KeyOf("signed"), served.Path().string()));
    ASSERT_GT(secure.Port(), 0);
    TestServer plain;
    plain.Route("/file",
                Answer(302,
                       {"Location: https://127.0.0.1:" + std::to_string(secure.Port()) + "/there",
                        Length("0")},
                       ""));
    TempDir dir;
    WriteWholeFile(dir / "file", Existing);

    const DownloadOutcome outcome = Download(plain.Url("/file"), dir.Folder(), Guarded);

    ExpectEnding(outcome, {true, File::Complete, body}, dir / "there", false);
    EXPECT_EQ(ReadWholeFile(dir / "file"), Existing);
}

}  // namespace
