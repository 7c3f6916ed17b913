#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wininet/WinInet.h"

// The status and header lines of one HTTP response, and the answers HttpQueryInfoA
// gives from them. Every backend keeps its responses in one of these, so that the
// query's buffer, index and error rules are the same whatever fetched the response.
class HttpResponseHeaders {
public:
    // Takes one line as it came from the server, line end included or not. A status
    // line ("HTTP/...") starts a new response: the previous one's headers are dropped,
    // as after a redirect or an interim 1xx response.
    void AddLine(std::string_view line);

    int StatusCode() const { return statusCode_; }
    // The value of the `index`th header named `name` (any letter case), or null.
    const std::string* Find(std::string_view name, DWORD index = 0) const;

    // HttpQueryInfoA's answer: fills `buffer`, or fails and sets the last error. A
    // response whose Content-Length headers disagree has no length: which one frames
    // the body is anybody's guess.
    BOOL Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) const;

private:
    bool LengthsConflict() const;

    int statusCode_ = 0;
    std::string statusText_;
    std::vector<std::pair<std::string, std::string>> headers_;
};
