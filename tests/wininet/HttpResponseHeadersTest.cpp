/*
 * Tests the store that answers header queries for a response: each test feeds lines in order
 * through AddLine, as a reader would while the response arrives, then asks Query for a header by
 * its HTTP_QUERY level. The cases cover the buffer rules (a text answer ends in a zero that its
 * length does not count, and a buffer too short gets ERROR_INSUFFICIENT_BUFFER with the size
 * needed), an index that walks repeated headers, refusal of an unclear Content-Length, status as a
 * number, and a new status line dropping the earlier response's headers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/wininet/HttpResponseHeaders.h"

namespace {

// Each line goes to AddLine as given, so cases may pass lines with or without their "\r\n".
HttpResponseHeaders Response(std::initializer_list<const char*> lines) {
    HttpResponseHeaders headers;
    for (const char* line : lines) {
        headers.AddLine(line);
    }
    return headers;
}

}  // namespace

TEST(HttpResponseHeaders, AnswersATextHeaderZeroTerminated) {
    // The line end and the spaces around the value are trimmed: "   1234 " answers "1234", with
    // length 4 not counting the zero.
    const auto headers = Response({"HTTP/1.0 200 OK\r\n", "content-length:   1234 \r\n"});
    char buffer[16];
    // Filling the buffer with 'x' first means EXPECT_STREQ passes only if a terminator was written
    // after the value.
    std::memset(buffer, 'x', sizeof buffer);
    DWORD length = sizeof buffer;
    DWORD index = 0;
    ASSERT_TRUE(headers.Query(HTTP_QUERY_CONTENT_LENGTH, buffer, &length, &index));
    EXPECT_STREQ(buffer, "1234");
    EXPECT_EQ(length, 4u);
    // The index moves past the match, so the next call with it looks further down.
    EXPECT_EQ(index, 1u);
}

TEST(HttpResponseHeaders, ValueThatDoesNotFitWithItsTerminatorAsksForMore) {
    const std::string value(1024, '7');
    const auto headers = Response({"HTTP/1.0 200 OK", ("Content-Length: " + value).c_str()});
    char buffer[1024];
    DWORD length = sizeof buffer;
    DWORD index = 0;
    EXPECT_FALSE(headers.Query(HTTP_QUERY_CONTENT_LENGTH, buffer, &length, &index));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // 1024 digits plus the zero need 1025 bytes, one more than the buffer; that need comes back in
    // length, and the index stays 0 because nothing was matched.
    EXPECT_EQ(length, 1025u);
    EXPECT_EQ(index, 0u);
}

TEST(HttpResponseHeaders, IndexWalksThroughRepeatedHeaders) {
    const auto headers =
        Response({"HTTP/1.0 200 OK", "Content-Type: a", "X: y", "Content-Type: b"});
    char buffer[8];
    DWORD index = 0;
    DWORD length = sizeof buffer;
    ASSERT_TRUE(headers.Query(HTTP_QUERY_CONTENT_TYPE, buffer, &length, &index));
    EXPECT_STREQ(buffer, "a");
    length = sizeof buffer;
    // Passing the same index again skips the first Content-Type and the X line and finds the
    // second one.
    ASSERT_TRUE(headers.Query(HTTP_QUERY_CONTENT_TYPE, buffer, &length, &index));
    EXPECT_STREQ(buffer, "b");
    length = sizeof buffer;
    // Past the last match the query fails with ERROR_HTTP_HEADER_NOT_FOUND.
    EXPECT_FALSE(headers.Query(HTTP_QUERY_CONTENT_TYPE, buffer, &length, &index));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
}

TEST(HttpResponseHeaders, LengthIsOnlyGivenWhenItIsUnambiguous) {
    struct Case {
        std::initializer_list<const char*> lines;
        const char* length;  // null: the query fails
    };
    // Repeated equal lengths give one answer; differing lengths, a space before the colon, and a
    // line starting with a space each make the query fail.
    const Case cases[] = {
        {{"HTTP/1.0 200 OK", "Content-Length: 5", "Content-Length: 5"}, "5"},
        {{"HTTP/1.0 200 OK", "Content-Length: 5", "Content-Length: 10"}, nullptr},
        {{"HTTP/1.0 200 OK", "Content-Length : 3"}, nullptr},          // not a header to HTTP
        {{"HTTP/1.0 200 OK", "X: y", " Content-Length: 3"}, nullptr},  // a folded line
    };
    for (const Case& c : cases) {
        // The last line is the one that differs between cases, so it names the failing case.
        SCOPED_TRACE(*(c.lines.end() - 1));
        const auto headers = Response(c.lines);
        char buffer[8] = "";
        DWORD length = sizeof buffer;
        DWORD index = 0;
        const bool found = headers.Query(HTTP_QUERY_CONTENT_LENGTH, buffer, &length, &index);
        EXPECT_EQ(found, c.length != nullptr);
        if (c.length) {
            EXPECT_STREQ(buffer, c.length);
        }
    }
}

TEST(HttpResponseHeaders, StatusCodeAsNumberAndNewResponseReplacesTheOld) {
    auto headers = Response({"HTTP/1.1 301 Moved", "Location: /b", "Content-Length: 3"});
    // A second status line, as after a redirect, starts a new response: the status becomes 404 and
    // the 301's Location and Content-Length no longer answer.
    headers.AddLine("HTTP/1.1 404 Not Found\r\n");
    DWORD status = 0;
    DWORD length = sizeof status;
    // HTTP_QUERY_FLAG_NUMBER answers the status as a DWORD in the buffer; a null index is
    // accepted.
    ASSERT_TRUE(
        headers.Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
    EXPECT_EQ(status, 404u);
    char buffer[8];
    length = sizeof buffer;
    EXPECT_FALSE(headers.Query(HTTP_QUERY_CONTENT_LENGTH, buffer, &length, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
}

TEST(HttpResponseHeaders, NoResponseMeansNoStatus) {
    const HttpResponseHeaders headers;
    DWORD status = 0;
    DWORD length = sizeof status;
    // With no status line added there is no status to give.
    EXPECT_FALSE(
        headers.Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
    // A null length pointer is refused with ERROR_INVALID_PARAMETER, even though the store is
    // empty.
    EXPECT_FALSE(headers.Query(HTTP_QUERY_CONTENT_LENGTH, &status, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The values come back exactly as sent, the ETag's quotes included.
TEST(HttpResponseHeaders, AnswersTheHeadersThatNameAVersionAndARange) {
    const auto headers = Response({"HTTP/1.1 206 Partial Content", "ETag: \"5f-3a\"",
                                   "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT",
                                   "Content-Range: bytes 100-199/200"});
    const struct {
        DWORD level;
        const char* value;
    } cases[] = {
        {HTTP_QUERY_ETAG, "\"5f-3a\""},
        {HTTP_QUERY_LAST_MODIFIED, "Tue, 15 Dec 2026 10:00:00 GMT"},
        {HTTP_QUERY_CONTENT_RANGE, "bytes 100-199/200"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        DWORD length = sizeof buffer;
        DWORD index = 0;
        ASSERT_TRUE(headers.Query(c.level, buffer, &length, &index)) << c.level;
        EXPECT_STREQ(buffer, c.value);
    }
}
