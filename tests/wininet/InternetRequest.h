#pragma once

// One request's handles for the Internet client's tests, over whichever backend the
// build has.

#include <gtest/gtest.h>

#include <string>

#include "platform/wininet/WinInet.h"

// The system's WinInet, under Wine at least, ends a chunked body that the connection
// cut before its zero-size chunk as if it were whole: none of its calls tells the two
// apart. libcurl does.
// And it reads an answer without a status line as the body of an HTTP/0.9 response,
// where libcurl refuses it.
#ifdef _WIN32
inline constexpr bool TellsACutChunkedBody = false;
inline constexpr bool RefusesAnAnswerWithoutStatusLine = false;
#else
inline constexpr bool TellsACutChunkedBody = true;
inline constexpr bool RefusesAnAnswerWithoutStatusLine = true;
#endif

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
