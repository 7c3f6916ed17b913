// The Internet client against the scripted server on 127.0.0.1: the same cases for
// the libcurl client on Linux and for the system's WinInet on Windows, under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/StopToken.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/TestServer.h"
#include "tests/wininet/InternetRequest.h"

using namespace std::chrono_literals;

// A position-dependent pattern makes any dropped, repeated or reordered byte change the
// comparison; the extra 17 bytes keep the size off a round number.
TEST(InternetClient, SendsAnHttp10GetAndReadsTheBodyWhole) {
    TestServer server;
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = TestServer::PatternByte(i);
    }
    // The route uses %20 because the client must escape the space in "big file.bin"; the
    // request-line check below shows the same.
    server.Route("/dir/big%20file.bin", TestServer::Ok(body));

    Request request(server.HostAndPort("/dir"), "big file.bin");
    ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(request.Status(), 200u);
    char length[1024];
    DWORD size = sizeof length;
    DWORD index = 0;
    // Content-Length comes back as text and must equal the body size in decimal.
    ASSERT_TRUE(HttpQueryInfoA(request.request, HTTP_QUERY_CONTENT_LENGTH, length, &size, &index));
    EXPECT_EQ(std::string(length), std::to_string(body.size()));

    std::string received;
    ASSERT_TRUE(request.ReadAll(received));
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both multi-megabyte strings.
    EXPECT_TRUE(received == body);

    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string head = server.Requests()[0];
    EXPECT_TRUE(head.starts_with("GET /dir/big%20file.bin HTTP/1.0\r\n")) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: InternetReader\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
}

TEST(InternetClient, SendsTheCallersHeaderLinesAndRefusesAnythingElse) {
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
    // A fresh server per case keeps Requests() to this case's request alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.Route("/file", TestServer::Ok("body"));
        Request request(server.HostAndPort(), "file");

        // A length of 17 covers "Range: bytes=5-" (15 bytes) and its "\r\n", so the X-Cut line
        // after it is never sent.
        const BOOL sent =
            HttpSendRequestA(request.request, c.headers.c_str(), c.length, nullptr, 0);

        EXPECT_EQ(bool(sent), c.sent);
        // A refused header text fails with ERROR_INVALID_PARAMETER before anything reaches the
        // server.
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
        // No sent case may carry X-Cut, whether cut by the length or never in its text.
        EXPECT_EQ(head.find("X-Cut"), std::string::npos) << head;
    }
}

TEST(InternetClient, FollowsRedirectsAndAnswersFromTheFinalResponse) {
    // For every 3xx in the list, 304 and 305 included, the client must follow Location to /new and
    // answer with the final 200 and its body, never the redirect's own "moved" body.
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

// A redirect to another scheme and one to itself must both fail the send, leaving no status to
// read.
TEST(InternetClient, RefusesRedirectsToOtherProtocolsAndEndlessLoops) {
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
        // A status of 0 shows no response is left to query after the refused redirect.
        EXPECT_EQ(request.Status(), 0u);
    }
}

// The server declares 100 bytes but sends fewer and closes: the reads hand over what came, and
// only the last one fails.
TEST(InternetClient, BodyThatEndsEarlyFailsTheLastRead) {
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

TEST(InternetClient, ChunkedBodyEndsAtItsLastChunkAndOneCutShortFailsTheLastRead) {
    // Six full chunks and a short one. The cut bodies end after the last data chunk,
    // where only the missing zero-size chunk tells that the body is not over; the
    // whole one is followed by a connection kept open, as HTTP/1.1 servers keep it.
    constexpr std::uint64_t Size = 100000;
    // The server closes after 20 s; the whole case must finish in under half of that, so it ends
    // at the zero-size chunk rather than at that close.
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
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut cases are skipped for a client that cannot tell them, while the whole case still
        // runs; the skip is reported only after the loop.
        if (!c.lastChunk && !TellsACutChunkedBody) {
            skipped = true;
            continue;
        }
        TestServer server(Lifetime);
        server.Route("/chunked",
                     {TestServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                      TestServer::SendChunked(Size, c.lastChunk), c.ending});
        // HTTP/1.1 is asked because chunked framing belongs to HTTP/1.1 answers.
        Request request(server.HostAndPort(), "chunked", INTERNET_DEFAULT_HTTP_PORT, "HTTP/1.1");
        ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(request.Status(), 200u);

        std::string body;
        const auto started = std::chrono::steady_clock::now();
        const bool ended = request.ReadAll(body);
        // The error is taken at once, before the checks below can make other calls.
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
            // Whatever arrived must be a prefix of the pattern, with no bytes invented or
            // reordered.
            EXPECT_TRUE(expected.starts_with(body));
        }
    }
    if (skipped) {
        GTEST_SKIP() << "this client cannot tell a chunked body cut before its last chunk";
    }
}

// The server is destroyed at the end of its block, so nothing listens on that port any more.
TEST(InternetClient, NoServerListeningFailsTheSend) {
    std::uint16_t port;
    {
        TestServer closed;
        port = closed.Port();
    }
    Request request("127.0.0.1:" + std::to_string(port), "x");
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    // Nothing listening must give ERROR_INTERNET_CANNOT_CONNECT, not a send that waits.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

// The stop request comes from the main thread while the reader is blocked, and must end that read.
TEST(InternetClient, StopRequestEndsAStalledReadPromptly) {
    TestServer server;
    server.Route("/stall",
                 {TestServer::Send(TestServer::Response(200, {"Content-Length: 1000"}, "some")),
                  TestServer::Stall()});
    std::atomic<bool> waiting = false;
    BOOL lastRead = true;
    DWORD lastError = 0;
    std::chrono::steady_clock::time_point returned;
    std::jthread reader([&](std::stop_token stop) {
        // The scope holds the jthread's stop token for the calls made on this thread.
        platform::ScopedStopToken scope(stop);
        Request request(server.HostAndPort(), "stall");
        HttpSendRequestA(request.request, nullptr, 0, nullptr, 0);
        char buffer[1025];
        DWORD count = 0;
        // The first read gets the 4 bytes sent; the other 996 declared bytes never come, so the
        // next read blocks.
        InternetReadFile(request.request, buffer, sizeof buffer, &count);  // "some"
        // Set just before the blocking read; the 100 ms sleep after it makes sure the read is
        // really waiting.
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
    // The read must return within 100 ms of request_stop, failing with
    // ERROR_INTERNET_OPERATION_CANCELLED.
    EXPECT_LT(returned - asked, 100ms);
}

TEST(InternetClient, RefusesNullClosedAndWrongHandles) {
    HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(internet, nullptr);
    // A session handle where a connection handle belongs is refused with
    // ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
    EXPECT_EQ(HttpOpenRequestA(internet, "GET", "x", "HTTP/1.0", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(internet));

    // Once closed, the handle is refused: a second close and a connect on it both give
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(InternetCloseHandle(internet));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(InternetConnectA(internet, "h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HttpSendRequestA(nullptr, nullptr, 0, nullptr, 0));
    DWORD count = 7;
    char buffer[4];
    EXPECT_FALSE(InternetReadFile(nullptr, buffer, sizeof buffer, &count));
    // count starts at 7, so this shows a failed read sets it to 0.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(InternetCloseHandle(nullptr));
}

// A scheme inside the server name, port 99999 (above 65535), and a user name with password are
// each refused with their own error.
TEST(InternetClient, ConnectionIsRefusedForAnotherSchemeOrCredentials) {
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

TEST(InternetClient, LargeBodyArrivesByteForByte) {
    // 200 << 20 is 209,715,200 bytes, streamed and checked without being kept in memory.
    constexpr std::uint64_t Size = 200ull << 20;
    TestServer server;
    server.Route(
        "/large",
        {TestServer::Send(TestServer::Response(200, {"Content-Length: " + std::to_string(Size)})),
         TestServer::SendPattern(Size)});
    Request request(server.HostAndPort(), "large", INTERNET_DEFAULT_HTTP_PORT, "HTTP/1.1");
    ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(request.Status(), 200u);

    // In the worker's reads, each checked as it comes rather than kept.
    char buffer[1025];
    std::uint64_t offset = 0;
    std::uint64_t wrong = 0;
    for (;;) {
        DWORD count = 0;
        ASSERT_TRUE(InternetReadFile(request.request, buffer, sizeof buffer, &count))
            << "at " << offset << ", error " << GetLastError();
        if (count == 0) {
            break;
        }
        // A read must never report more than the 1025-byte buffer it was given.
        ASSERT_LE(count, sizeof buffer);
        for (DWORD i = 0; i < count; ++i) {
            // Mismatches are counted rather than asserted per byte, so one failure does not flood
            // the output.
            wrong += buffer[i] != TestServer::PatternByte(offset + i);
        }
        offset += count;
    }
    EXPECT_EQ(offset, Size);
    EXPECT_EQ(wrong, 0u);
}

// The window's figures follow each read: a read must hand over what has arrived, not
// wait for a buffer's worth. The server sends the rest only once all of the first part
// was read, so a read that waited for more would wait for ever.
TEST(InternetClient, ReadHandsOverWhatHasArrivedWithoutWaitingForMore) {
    // First is 100,000 and Size 300,000; the server keeps back the last 200,000 bytes until
    // firstPartRead is set.
    constexpr std::uint64_t First = 100000;
    constexpr std::uint64_t Size = 3 * First;
    auto firstPartRead = std::make_shared<std::atomic<bool>>(false);
    TestServer server;
    server.Route(
        "/held",
        {TestServer::Send(TestServer::Response(200, {"Content-Length: " + std::to_string(Size)})),
         TestServer::SendPattern(First), TestServer::WaitUntil(firstPartRead),
         TestServer::SendPatternFrom(First, Size - First)});
    Request request(server.HostAndPort(), "held", INTERNET_DEFAULT_HTTP_PORT, "HTTP/1.1");
    ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));

    std::vector<char> buffer(Size);
    std::uint64_t offset = 0;
    while (offset < Size) {
        DWORD count = 0;
        // Each read offers room for everything left, so only the client decides how much it hands
        // over.
        ASSERT_TRUE(InternetReadFile(request.request, buffer.data() + offset,
                                     static_cast<DWORD>(Size - offset), &count))
            << "at " << offset << ", error " << GetLastError();
        ASSERT_GT(count, 0u) << "at " << offset;
        offset += count;
        // Going past First before the flag is set would mean bytes the server had not yet sent.
        ASSERT_FALSE(offset > First && !*firstPartRead) << "a read went past the first part";
        // The flag is set only when the reads stop exactly at First, which lets the server send
        // the rest.
        if (offset == First) {
            *firstPartRead = true;
        }
    }
    for (std::uint64_t i = 0; i < Size; ++i) {
        ASSERT_EQ(buffer[i], TestServer::PatternByte(i)) << "at " << i;
    }
}

// One redirect names another server by absolute URL; the other, "elsewhere", resolves against
// /relative to /elsewhere on the same server.
TEST(InternetClient, RedirectToAnotherServerNamesTheFinalUrl) {
    TestServer first;
    TestServer second;
    const std::string final = second.Url("/new%20name?x=1");
    first.Route(
        "/old",
        {TestServer::Send(TestServer::Response(308, {"Location: " + final, "Content-Length: 0"}))});
    second.Route("/new%20name?x=1", TestServer::Ok("moved here"));
    first.Route("/relative", {TestServer::Send(TestServer::Response(
                                 303, {"Location: elsewhere", "Content-Length: 0"}))});
    first.Route("/elsewhere", TestServer::Ok("next door"));

    const struct {
        const char* object;
        std::string url;
        const char* body;
    } cases[] = {
        {"old", final, "moved here"},
        {"relative", first.Url("/elsewhere"), "next door"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        Request request(first.HostAndPort(), c.object, INTERNET_DEFAULT_HTTP_PORT, "HTTP/1.1");
        ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        std::string body;
        ASSERT_TRUE(request.ReadAll(body));
        EXPECT_EQ(body, c.body);

        char url[512];
        // A 4-byte length is too short, so the call gives back the size needed: the URL plus its
        // terminator.
        DWORD length = 4;
        EXPECT_FALSE(InternetQueryOptionA(request.request, INTERNET_OPTION_URL, url, &length));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(length, c.url.size() + 1);
        length = sizeof url;
        ASSERT_TRUE(InternetQueryOptionA(request.request, INTERNET_OPTION_URL, url, &length));
        // On success the length excludes the zero, so the first length bytes are exactly the final
        // URL.
        EXPECT_EQ(std::string(url, length), c.url);
    }
}

TEST(InternetClient, AnswerWithoutAStatusLineCannotBeRead) {
    // Skipped for a client that reads an answer without a status line as an HTTP/0.9 body.
    if (!RefusesAnAnswerWithoutStatusLine) {
        GTEST_SKIP() << "this client reads such an answer as an HTTP/0.9 body";
    }
    TestServer server;
    server.Route("/garbage", {TestServer::Send("garbage and more garbage\r\n\r\nbody")});
    Request request(server.HostAndPort(), "garbage");
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

TEST(InternetClient, HeaderValuesKeepTheBytesTheServerSent) {
    // A name in UTF-8 and one in Latin-1: the worker decides what they mean, so the
    // client must hand over the very bytes.
    const std::string values[] = {
        "attachment; filename=\"r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.pdf\"",
        "attachment; filename=\"caf\xE9.txt\"",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        TestServer server;
        server.Route("/file",
                     {TestServer::Send(TestServer::Response(
                         200, {"Content-Disposition: " + value, "Content-Length: 2"}, "ok"))});
        Request request(server.HostAndPort(), "file");
        ASSERT_TRUE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
        char buffer[256];
        DWORD length = sizeof buffer;
        ASSERT_TRUE(HttpQueryInfoA(request.request, HTTP_QUERY_CONTENT_DISPOSITION, buffer, &length,
                                   nullptr));
        // The length without the zero must cover exactly the value's bytes, unchanged in either
        // encoding.
        EXPECT_EQ(std::string(buffer, length), value);
    }
}

TEST(InternetClient, StopRequestEndsASendThatWaitsForAnAnswer) {
    TestServer server;
    // The server takes the request and never answers, so the send waits for the response.
    server.Route("/silent", {TestServer::Stall()});
    BOOL sent = true;
    DWORD lastError = 0;
    std::jthread sender([&](std::stop_token stop) {
        platform::ScopedStopToken scope(stop);
        Request request(server.HostAndPort(), "silent");
        sent = HttpSendRequestA(request.request, nullptr, 0, nullptr, 0);
        lastError = GetLastError();
    });
    // Asked to stop once the server has the request, so that the send is waiting.
    while (server.Requests().empty()) {
        // The server holding a request shows the send has written it and now waits.
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);
    const auto asked = std::chrono::steady_clock::now();
    sender.request_stop();
    sender.join();

    EXPECT_FALSE(sent);
    EXPECT_EQ(lastError, ERROR_INTERNET_OPERATION_CANCELLED);
    // Far below the 60 s that the server's silence would take; a loaded machine may
    // be slow to schedule the thread.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    // A single request shows the cancelled send was not retried.
    EXPECT_EQ(server.Requests().size(), 1u) << "the request was sent again";
}
