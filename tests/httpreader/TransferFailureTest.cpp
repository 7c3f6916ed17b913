// The words a failure is told in, which failures are worth another try, and the waits
// between tries.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "httpreader/TransferFailure.h"
#include "platform/files/DiskError.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/HostDiskErrors.h"

using namespace std::chrono_literals;

TEST(TransferFailure, SizesReadAsPeopleReadThem) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},         {999, "999 bytes"},   {1000, "1.0 kB"},
        {1234567, "1.2 MB"},    {3000000, "3.0 MB"},   {999949, "999.9 kB"}, {999950, "1.0 MB"},
        {4700000000, "4.7 GB"}, {INT64_MAX, "9.2 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(TransferFailure, AnswersTellTheirStatusAndWhetherTheyMayPass) {
    const struct {
        int status;
        const char* phrase;
        const char* reason;
        bool passing;
    } cases[] = {
        {404, "Not Found", "The server answered 404 Not Found", false},
        {403, "Forbidden", "The server answered 403 Forbidden", false},
        {410, "", "The server answered 410 Gone", false},  // HTTP/2 and terse servers
        {599, "", "The server answered 599", false},
        {503, "Service Unavailable", "The server answered 503 Service Unavailable", true},
        {500, "Oops", "The server answered 500 Oops", true},
        {408, "", "The server answered 408 Request Timeout", true},
        {429, "Slow Down", "The server answered 429 Slow Down", true},
        {502, "Bad Gateway", "The server answered 502 Bad Gateway", true},
        {504, "Gateway Timeout", "The server answered 504 Gateway Timeout", true},
        {501, "Not Implemented", "The server answered 501 Not Implemented", false},
        // What a server writes is shown as printable text only.
        {404, "Not\x1b[31m Found\n", "The server answered 404 Not?[31m Found", false},
    };
    for (const auto& c : cases) {
        const TransferFailure failure = StatusFailure(c.status, c.phrase, 5s);
        EXPECT_EQ(failure.Reason, c.reason);
        EXPECT_EQ(failure.Passing, c.passing) << c.status;
        EXPECT_EQ(failure.RetryAfter, c.passing ? std::optional(5s) : std::nullopt) << c.status;
    }
}

TEST(TransferFailure, RequestsThatGotNoAnswerNameTheirHost) {
    const struct {
        DWORD error;
        const char* detail;
        const char* reason;
        bool passing;
    } cases[] = {
        {ERROR_INTERNET_NAME_NOT_RESOLVED, "", "The host \"h.test\" could not be found", false},
        {ERROR_INTERNET_CANNOT_CONNECT, "", "The connection to h.test was refused", false},
        {ERROR_INTERNET_TIMEOUT, "", "The connection to h.test timed out", true},
        {ERROR_INTERNET_SEC_CERT_ERRORS, "SSL certificate problem: self-signed certificate",
         "The certificate of h.test is not trusted: SSL certificate problem: self-signed "
         "certificate",
         false},
        {ERROR_HTTP_REDIRECT_FAILED, "", "Too many redirects from h.test", false},
        {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "",
         "The URL cannot be used: only http and https links can be downloaded", false},
        {ERROR_INTERNET_CONNECTION_RESET, "",
         "The connection to h.test closed before an answer came", true},
        // A server that sends what no client can read is not likely to mend it soon.
        {ERROR_HTTP_INVALID_SERVER_RESPONSE, "Invalid Content-Length: abc",
         "The answer of h.test could not be read", false},
    };
    for (const auto& c : cases) {
        const TransferFailure failure = RequestFailure(c.error, "h.test", c.detail);
        EXPECT_EQ(failure.Reason, c.reason);
        EXPECT_EQ(failure.Passing, c.passing) << c.reason;
    }
}

// Through a proxy, what only a proxy does is told as the proxy's, by its host and port,
// never by the credentials its URL may carry.
TEST(TransferFailure, AProxyAtFaultIsNamed) {
    const ProxyInUse http = ReadProxyInUse("http://user:secret@proxy.test:3128");
    EXPECT_EQ(http.Shown, "proxy.test:3128");
    EXPECT_TRUE(http.ResolvesNames);
    EXPECT_TRUE(ReadProxyInUse("socks5h://s.test:1080").ResolvesNames);
    EXPECT_FALSE(ReadProxyInUse("SOCKS5://s.test:1080").ResolvesNames);
    EXPECT_EQ(ReadProxyInUse("proxy.test:8080").Shown, "proxy.test:8080");

    const ProxyInUse socks = ReadProxyInUse("socks5://s.test:1080");
    const ProxyInUse nameless{{}, false};  // a client that cannot say which
    const struct {
        DWORD error;
        std::optional<ProxyInUse> proxy;
        const char* reason;
    } cases[] = {
        {ERROR_INTERNET_PROXY_SERVER_UNREACHABLE, http,
         "The proxy proxy.test:3128 refused the connection"},
        {ERROR_INTERNET_PROXY_SERVER_UNREACHABLE, nameless, "The proxy refused the connection"},
        {ERROR_INTERNET_PROXY_SERVER_UNREACHABLE, std::nullopt, "The proxy refused the connection"},
        {ERROR_INTERNET_NAME_NOT_RESOLVED, http, "The proxy proxy.test:3128 could not be found"},
        // This end looked up the server's name for a socks5 proxy: the name is the server's.
        {ERROR_INTERNET_NAME_NOT_RESOLVED, socks, "The host \"h.test\" could not be found"},
        {ERROR_INTERNET_NAME_NOT_RESOLVED, nameless, "The host \"h.test\" could not be found"},
        {ERROR_INTERNET_TIMEOUT, http, "The connection to h.test timed out"},
    };
    for (const auto& c : cases) {
        const TransferFailure failure = RequestFailure(c.error, "h.test", "", c.proxy);
        EXPECT_EQ(failure.Reason, c.reason);
        EXPECT_EQ(failure.Passing, c.error == ERROR_INTERNET_TIMEOUT) << c.reason;
    }

    EXPECT_EQ(StatusFailure(407, "Proxy Authentication Required", std::nullopt, http).Reason,
              "The proxy proxy.test:3128 asks for credentials");
    EXPECT_EQ(StatusFailure(407, "", std::nullopt, nameless).Reason,
              "The proxy asks for credentials");
    EXPECT_FALSE(StatusFailure(407, "", std::nullopt, http).Passing);
    // Straight from a server, a 407 is only a status.
    EXPECT_EQ(StatusFailure(407, "Proxy Authentication Required", std::nullopt).Reason,
              "The server answered 407 Proxy Authentication Required");
}

TEST(TransferFailure, BodiesCutShortAndDisksThatRefuseSayHowFarAndWhere) {
    EXPECT_EQ(CutShortFailure(ERROR_INTERNET_CONNECTION_RESET, 1234567, 3000000).Reason,
              "The connection closed after 1.2 MB of 3.0 MB");
    EXPECT_EQ(CutShortFailure(ERROR_INTERNET_CONNECTION_RESET, 1234567, -1).Reason,
              "The connection closed after 1.2 MB");
    EXPECT_EQ(CutShortFailure(ERROR_INTERNET_TIMEOUT, 500, 3000).Reason,
              "The server went silent after 500 bytes of 3.0 kB");
    EXPECT_TRUE(CutShortFailure(ERROR_INTERNET_TIMEOUT, 500, 3000).Passing);

    for (const HostDiskError& c : HostDiskErrors()) {
        const platform::DiskError error = platform::DiskError::FromSystem(c.code);
        const TransferFailure failure = DiskFailure(error, "/media/usb");
        if (c.reason) {
            EXPECT_EQ(failure.Reason, c.reason) << c.code;
        } else {
            EXPECT_FALSE(error.Text().starts_with("error ")) << c.code << ": no words for it";
            EXPECT_EQ(failure.Reason,
                      "The file could not be written in /media/usb: " + error.Text());
        }
        EXPECT_FALSE(failure.Passing);
    }
}

TEST(TransferFailure, RetryAfterIsSecondsOrADate) {
    const auto now = std::chrono::system_clock::from_time_t(784111777);  // 06 Nov 1994 08:49:37
    const struct {
        const char* value;
        std::optional<std::chrono::seconds> wait;
    } cases[] = {
        {"2", 2s},
        {" 120 ", 120s},
        {"0", 0s},
        {"Sun, 06 Nov 1994 08:50:07 GMT", 30s},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},  // past: no wait
        {"99999999999999999999999", 60s},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 GMT trailing", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 GMTX", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 UTC", std::nullopt},
        {"Sun, 31 Feb 1995 08:50:07 GMT", std::nullopt},
        {"Sun, 29 Feb 1995 08:50:07 GMT", std::nullopt},  // 1995 has no leap day
        {"Sun, 00 Nov 1994 08:50:07 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:50:07 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:07 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:61 GMT", std::nullopt},
        {"Sun, 06 Foo 1994 08:50:07 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:50:07 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:5a:07 GMT", std::nullopt},
        {"Sun, +6 Nov 1994 08:50:07 GMT", std::nullopt},
        {"Xyz, 06 Nov 1994 08:50:07 GMT", std::nullopt},
        {"Sun 06 Nov 1994 08:50:07 GMT", std::nullopt},
        // The day's name is not held against the date, as before.
        {"Mon, 06 Nov 1994 08:50:07 GMT", 30s},
        {"sun, 06 nov 1994 08:50:07 GMT", 30s},
        // Across a day, a month, a leap day and a year: the calendar's arithmetic.
        {"Mon, 07 Nov 1994 08:49:37 GMT", 86400s},
        {"Tue, 06 Dec 1994 08:49:37 GMT", 30 * 86400s},
        {"Wed, 29 Feb 1996 08:49:37 GMT", (365 + 115) * 86400s},
        {"Mon, 06 Nov 1995 08:49:37 GMT", 365 * 86400s},
        {"Sat, 06 Nov 2100 08:49:37 GMT", 3345062400s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRetryAfter(c.value, now), c.wait) << '"' << c.value << '"';
    }
}

TEST(TransferFailure, WaitsDoubleAndNeverPassAMinute) {
    EXPECT_EQ(RetryWait(1, std::nullopt), 1s);
    EXPECT_EQ(RetryWait(2, std::nullopt), 2s);
    EXPECT_EQ(RetryWait(3, std::nullopt), 4s);
    EXPECT_EQ(RetryWait(4, std::nullopt), 8s);
    EXPECT_EQ(RetryWait(5, std::nullopt), 16s);
    EXPECT_EQ(RetryWait(9, std::nullopt), 60s);
    EXPECT_EQ(RetryWait(1, 2s), 2s);
    EXPECT_EQ(RetryWait(1, 3600s), 60s);
}

TEST(TransferFailure, HostsAreShownWithoutPathOrCredentials) {
    EXPECT_EQ(HostOf("http://example.com/a/b.zip"), "example.com");
    EXPECT_EQ(HostOf("https://user:secret@example.com:8443/x?y#z"), "example.com:8443");
    EXPECT_EQ(HostOf("example.com/file.zip"), "example.com");
    EXPECT_EQ(HostOf("http://[::1]:80/"), "[::1]:80");
    EXPECT_EQ(WithoutCredentials("https://user:secret@example.com:8443/x?y@z"),
              "https://example.com:8443/x?y@z");
    EXPECT_EQ(WithoutCredentials("http://example.com/a@b"), "http://example.com/a@b");
    EXPECT_EQ(WithoutCredentials("user@host/file"), "host/file");
}
