// The Internet client over libcurl, against the scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/StopToken.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/PythonServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace std::chrono_literals;

namespace {

// The three handles of one request, closed in reverse order.
struct Request {
    Request(const std::string& serverName, const std::string& objectName,
            INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT, const char* version = "HTTP/1.0") {
        internet = InternetOpenA("InternetReader", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        connection = InternetConnectA(internet, serverName.c_str(), port, nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
        request = HttpOpenRequestA(connection, "GET", objectName.c_str(), version, nullptr, nullptr,
                                   INTERNET_FLAG_RELOAD, 0);
    }
    ~Request() {
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(internet);
    }

    DWORD Status() {
        DWORD status = 0;
        DWORD length = sizeof status;
        return HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                              &length, nullptr)
                   ? status
                   : 0;
    }

    // Reads the body to its end; false when a read failed.
    bool ReadAll(std::string& body) {
        char buffer[1025];
        for (;;) {
            DWORD count = 0;
            if (!InternetReadFile(request, buffer, sizeof buffer, &count)) {
                return false;
            }
            if (count == 0) {
                return true;
            }
            EXPECT_LE(count, sizeof buffer);
            body.append(buffer, count);
        }
    }

    HINTERNET internet;
    HINTERNET connection;
    HINTERNET request;
};

}  // namespace

TEST(CurlBackend, SendsAnHttp10GetAndReadsTheBodyWhole) {
    TestServer server;
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = TestServer::PatternByte(i);
    }
    server.Route("/dir/big%20file.bin", TestServer::Ok(body));

    Request request(server.HostAndPort("/dir"), "big file.bin");
    ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(request.Status(), 200u);
    char length[1024];
    DWORD size = sizeof length;
    DWORD index = 0;
    ASSERT_TRUE(HttpQueryInfoA(request.request, HTTP_QUERY_CONTENT_LENGTH, length, &size, &index));
    EXPECT_EQ(std::string(length), std::to_string(body.size()));

    std::string received;
    ASSERT_TRUE(request.ReadAll(received));
    EXPECT_TRUE(received == body);

    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string head = server.Requests()[0];
    EXPECT_TRUE(head.starts_with("GET /dir/big%20file.bin HTTP/1.0\r\n")) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: InternetReader\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
}

TEST(CurlBackend, SendsTheCallersHeaderLinesAndRefusesAnythingElse) {
    const struct {
        const char* name;
        std::string headers;
        DWORD length;  // (DWORD)-1: up to the zero
        bool sent;
        std::vector<std::string> expected;  // lines the request carries
    } cases[] = {
        {"two lines",
         "Range: bytes=100-\r\nIf-Range: \"v1\"\r\n",
         DWORD(-1),
         true,
         {"Range: bytes=100-", "If-Range: \"v1\""}},
        {"no last line end", "Range: bytes=5-", DWORD(-1), true, {"Range: bytes=5-"}},
        {"length cuts the text", "Range: bytes=5-\r\nX-Cut: no", 17, true, {"Range: bytes=5-"}},
        {"none", "", 0, true, {}},
        {"a line end inside a value", "If-Range: a\nGET /other HTTP/1.0", DWORD(-1), false, {}},
        {"a bare carriage return", "If-Range: a\rX: b", DWORD(-1), false, {}},
        {"an empty line", "Range: bytes=5-\r\n\r\nX: y", DWORD(-1), false, {}},
        {"no colon", "Range bytes=5-", DWORD(-1), false, {}},
        {"a name with a space", "Bad Name: x", DWORD(-1), false, {}},
        {"a zero inside", std::string("X: a\0b", 7), 7, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.Route("/file", TestServer::Ok("body"));
        Request request(server.HostAndPort(), "file");

        const BOOL sent =
            HttpSendRequestA(request.request, c.headers.c_str(), c.length, nullptr, 0);

        EXPECT_EQ(bool(sent), c.sent);
        if (!c.sent) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            EXPECT_TRUE(server.Requests().empty());
            continue;
        }
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string head = server.Requests()[0];
        for (const std::string& line : c.expected) {
            EXPECT_NE(head.find("\r\n" + line + "\r\n"), std::string::npos) << head;
        }
        EXPECT_EQ(head.find("X-Cut"), std::string::npos) << head;
    }
}

TEST(CurlBackend, FollowsRedirectsAndAnswersFromTheFinalResponse) {
    for (const int status : {300, 301, 302, 303, 304, 305, 307, 308}) {
        SCOPED_TRACE(status);
        TestServer server;
        server.Route("/old", {TestServer::Send(TestServer::Response(
                                 status, {"Location: /new", "Content-Length: 5"}, "moved"))});
        server.Route("/new", TestServer::Ok("final"));

        Request request(server.HostAndPort(), "old");
        ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(request.Status(), 200u);
        std::string body;
        ASSERT_TRUE(request.ReadAll(body));
        EXPECT_EQ(body, "final");
    }
}

TEST(CurlBackend, RefusesRedirectsToOtherProtocolsAndEndlessLoops) {
    TestServer server;
    server.Route("/ftp", {TestServer::Send(TestServer::Response(
                             301, {"Location: ftp://127.0.0.1/x", "Content-Length: 0"}))});
    server.Route(
        "/loop",
        {TestServer::Send(TestServer::Response(302, {"Location: /loop", "Content-Length: 0"}))});
    for (const char* object : {"ftp", "loop"}) {
        SCOPED_TRACE(object);
        Request request(server.HostAndPort(), object);
        EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(request.Status(), 0u);
    }
}

TEST(CurlBackend, BodyThatEndsEarlyFailsTheLastRead) {
    TestServer server;
    server.Route("/short", {TestServer::Send(TestServer::Response(
                               200, {"Content-Length: 100"}, "only forty bytes of the body.."))});
    Request request(server.HostAndPort(), "short");
    ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    std::string body;
    EXPECT_FALSE(request.ReadAll(body));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CONNECTION_RESET);
    EXPECT_EQ(body, "only forty bytes of the body..");
}

TEST(CurlBackend, ChunkedBodyEndsAtItsLastChunkAndOneCutShortFailsTheLastRead) {
    // Six full chunks and a short one. The cut bodies end after the last data chunk,
    // where only the missing zero-size chunk tells that the body is not over; the
    // whole one is followed by a connection kept open, as HTTP/1.1 servers keep it.
    constexpr std::uint64_t Size = 100000;
    constexpr auto Lifetime = 20s;
    const struct {
        const char* name;
        bool lastChunk;
        TestServer::Step ending;
    } cases[] = {
        {"whole, the connection kept open", true, TestServer::Stall()},
        {"closed before its last chunk", false, TestServer::Close()},
        {"reset before its last chunk", false, TestServer::Reset()},
    };
    std::string expected(Size, '\0');
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = TestServer::PatternByte(i);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(Lifetime);
        server.Route("/chunked",
                     {TestServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                      TestServer::SendChunked(Size, c.lastChunk), c.ending});
        Request request(server.HostAndPort(), "chunked", INTERNET_DEFAULT_HTTP_PORT, "HTTP/1.1");
        ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(request.Status(), 200u);

        std::string body;
        const auto started = std::chrono::steady_clock::now();
        const bool ended = request.ReadAll(body);
        const DWORD error = GetLastError();

        EXPECT_EQ(ended, c.lastChunk);
        if (c.lastChunk) {
            // Not at the close that the server's lifetime forces at last.
            EXPECT_LT(std::chrono::steady_clock::now() - started, Lifetime / 2);
            EXPECT_EQ(body.size(), Size);
            EXPECT_TRUE(body == expected) << "the chunks' framing or order is off";
        } else {
            EXPECT_EQ(error, ERROR_INTERNET_CONNECTION_RESET);
            // A reset may drop what the client had not read yet; never more than was sent.
            EXPECT_LE(body.size(), Size);
            EXPECT_TRUE(expected.starts_with(body));
        }
    }
}

TEST(CurlBackend, NoServerListeningFailsTheSend) {
    std::uint16_t port;
    {
        TestServer closed;
        port = closed.Port();
    }
    Request request("127.0.0.1:" + std::to_string(port), "x");
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST(CurlBackend, StopRequestEndsAStalledReadPromptly) {
    TestServer server;
    server.Route("/stall",
                 {TestServer::Send(TestServer::Response(200, {"Content-Length: 1000"}, "some")),
                  TestServer::Stall()});
    std::atomic<bool> waiting = false;
    BOOL lastRead = true;
    DWORD lastError = 0;
    std::chrono::steady_clock::time_point returned;
    std::jthread reader([&](std::stop_token stop) {
        platform::ScopedStopToken scope(stop);
        Request request(server.HostAndPort(), "stall");
        HttpSendRequestA(request.request, nullptr, 0, nullptr, 0);
        char buffer[1025];
        DWORD count = 0;
        InternetReadFile(request.request, buffer, sizeof buffer, &count);  // "some"
        waiting = true;
        lastRead = InternetReadFile(request.request, buffer, sizeof buffer, &count);
        lastError = GetLastError();
        returned = std::chrono::steady_clock::now();
    });
    while (!waiting) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);  // well inside the blocking wait
    const auto asked = std::chrono::steady_clock::now();
    reader.request_stop();
    reader.join();

    EXPECT_FALSE(lastRead);
    EXPECT_EQ(lastError, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(returned - asked, 100ms);
}

TEST(CurlBackend, RefusesNullClosedAndWrongHandles) {
    HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(internet, nullptr);
    EXPECT_EQ(HttpOpenRequestA(internet, "GET", "x", "HTTP/1.0", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(internet));

    EXPECT_FALSE(InternetCloseHandle(internet));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(InternetConnectA(internet, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HttpSendRequestA(nullptr, nullptr, 0, nullptr, 0));
    DWORD count = 7;
    char buffer[4];
    EXPECT_FALSE(InternetReadFile(nullptr, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(InternetCloseHandle(nullptr));
}

TEST(CurlBackend, ConnectionIsRefusedForAnotherSchemeOrCredentials) {
    HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_EQ(
        InternetConnectA(internet, "ftp://host", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    EXPECT_EQ(
        InternetConnectA(internet, "host:99999", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(InternetConnectA(internet, "host", 80, "user", "secret", INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    InternetCloseHandle(internet);
}

TEST(CurlBackend, TakesProxiesFromTheEnvironment) {
    TestServer proxy;
    proxy.Route("http://zelk.invalid/file", TestServer::Ok("through the proxy"));
    TestServer direct;
    direct.Route("/file", TestServer::Ok("straight"));
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);

    // PRECONFIG is the host's own configuration.
    const auto fetch = [](const std::string& serverName) {
        HINTERNET internet =
            InternetOpenA("InternetReader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        HINTERNET connection = InternetConnectA(internet, serverName.c_str(), 80, nullptr, nullptr,
                                                INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET request =
            HttpOpenRequestA(connection, "GET", "file", "HTTP/1.0", nullptr, nullptr, 0, 0);
        std::string body;
        if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
            char buffer[64];
            DWORD count = 0;
            while (InternetReadFile(request, buffer, sizeof buffer, &count) && count > 0) {
                body.append(buffer, count);
            }
        }
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(internet);
        return body;
    };

    EXPECT_EQ(fetch("zelk.invalid"), "through the proxy");
    ::setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(fetch(direct.HostAndPort()), "straight");
    ::unsetenv("no_proxy");
    ::unsetenv("http_proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests()[0].starts_with("GET http://zelk.invalid/file HTTP/1.0\r\n"))
        << proxy.Requests()[0];
}

TEST(CurlBackend, HttpsVerifiesTheServerCertificate) {
    TempDir dir;
    WriteWholeFile(dir / "file", "secret");
    const std::string certificate = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    const std::string makeCertificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + certificate + " 2>/dev/null";
    ASSERT_EQ(std::system(makeCertificate.c_str()), 0);
    PythonServer server(PythonServer::HttpsServer(certificate, key, dir.Path().string()));
    ASSERT_GT(server.Port(), 0);

    // A certificate that nobody vouches for is refused.
    Request request("https://127.0.0.1:" + std::to_string(server.Port()), "file");
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEC_CERT_ERRORS);
}
