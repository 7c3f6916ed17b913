/*
 * Keeps the status and header lines of the latest response in arrival order and answers
 * HttpQueryInfoA from them. AddLine fills the fields one line at a time, and a status line resets
 * them. Query picks a value by info level, through HeaderNameOf and Find for headers. It refuses
 * Content-Length when LengthsConflict finds copies that disagree. AnswerText or AnswerNumber then
 * applies the buffer rules, and every failure sets the last error through Fail.
 */
#include "platform/wininet/HttpResponseHeaders.h"

#include <charconv>
#include <cstring>

#include "platform/base/AsciiText.h"
#include "platform/wininet/LastError.h"

namespace {

// Maps each header level Query can answer to its name. Any other level gives null, status levels
// included, and Query turns that into ERROR_INVALID_PARAMETER.
const char* HeaderNameOf(DWORD level) {
    switch (level) {
        case HTTP_QUERY_CONTENT_TYPE:
            return "Content-Type";
        case HTTP_QUERY_CONTENT_LENGTH:
            return "Content-Length";
        case HTTP_QUERY_LAST_MODIFIED:
            return "Last-Modified";
        case HTTP_QUERY_LOCATION:
            return "Location";
        case HTTP_QUERY_CONTENT_DISPOSITION:
            return "Content-Disposition";
        case HTTP_QUERY_CONTENT_RANGE:
            return "Content-Range";
        case HTTP_QUERY_ETAG:
            return "ETag";
        case HTTP_QUERY_RETRY_AFTER:
            return "Retry-After";
        case HTTP_QUERY_CONTENT_ENCODING:
            return "Content-Encoding";
        case HTTP_QUERY_ACCEPT_RANGES:
            return "Accept-Ranges";
        case HTTP_QUERY_TRANSFER_ENCODING:
            return "Transfer-Encoding";
        default:
            return nullptr;
    }
}

// The size needed counts the zero, but the length reported on success does not. For "text/html", a
// 9-byte buffer fails with *bufferLength set to 10, and success leaves 9.
BOOL AnswerText(std::string_view value, LPVOID buffer, LPDWORD bufferLength) {
    const DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, value.data(), value.size());
    static_cast<char*>(buffer)[value.size()] = '\0';
    *bufferLength = static_cast<DWORD>(value.size());
    return true;
}

// The whole value must be decimal digits that fit a DWORD. "12abc", an empty value, a sign or
// anything above 4294967295 fails as an invalid response, and this is checked before the buffer.
BOOL AnswerNumber(std::string_view value, LPVOID buffer, LPDWORD bufferLength) {
    DWORD number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) {
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
    if (!buffer || *bufferLength < sizeof number) {
        *bufferLength = sizeof number;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &number, sizeof number);
    *bufferLength = sizeof number;
    return true;
}

}  // namespace

void HttpResponseHeaders::AddLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        headers_.clear();
        statusCode_ = 0;
        statusText_.clear();
        // "HTTP/1.1 404 Not Found": the code is the second word, the phrase the rest.
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const std::string_view rest = line.substr(space + 1);
            // If the code does not parse, statusCode_ stays 0 and end stays at the start of rest,
            // so the phrase is the whole trimmed rest. A line with no space also keeps code 0, and
            // the status queries then fail.
            const auto [end, error] =
                std::from_chars(rest.data(), rest.data() + rest.size(), statusCode_);
            statusText_ =
                platform::TrimAscii(std::string_view(end, rest.data() + rest.size() - end));
        }
        return;
    }
    // Lines the HTTP library does not take as headers either: folded continuations and
    // names with white space before the colon. Reading them would let this answer differ
    // from what frames the body.
    const auto colon = line.find(':');
    // A line with no colon is dropped here as well, such as the empty line that ends the headers,
    // and so is a line with an empty name.
    if (colon == std::string_view::npos || colon == 0 ||
        line.substr(0, colon).find_first_of(platform::AsciiBlanks) != std::string_view::npos) {
        return;
    }
    // Copies of the same header stay as separate entries in order, which Find's index and
    // LengthsConflict rely on.
    headers_.emplace_back(std::string(line.substr(0, colon)),
                          std::string(platform::TrimAscii(line.substr(colon + 1))));
}

// Counts down with index on each match, so index 1 skips the first header of that name and returns
// the second. An index past the last match gives null.
const std::string* HttpResponseHeaders::Find(std::string_view name, DWORD index) const {
    for (const auto& [headerName, value] : headers_) {
        if (platform::EqualsIgnoreAsciiCase(headerName, name) && index-- == 0) {
            return &value;
        }
    }
    return nullptr;
}

// Compares the trimmed values as text, so "10" and "010" conflict, but repeats of one value do
// not.
bool HttpResponseHeaders::LengthsConflict() const {
    const std::string* first = nullptr;
    for (const auto& [name, value] : headers_) {
        if (!platform::EqualsIgnoreAsciiCase(name, "Content-Length")) {
            continue;
        }
        if (!first) {
            first = &value;
        } else if (value != *first) {
            return true;
        }
    }
    return false;
}

BOOL HttpResponseHeaders::Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                                LPDWORD index) const {
    if (!bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The low 16 bits select the information; modifier bits such as HTTP_QUERY_FLAG_NUMBER sit
    // above them.
    const DWORD level = infoLevel & 0xFFFF;
    const bool asNumber = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;

    std::string value;
    if (level == HTTP_QUERY_STATUS_CODE) {
        if (statusCode_ == 0) {
            return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        }
        value = std::to_string(statusCode_);
    } else if (level == HTTP_QUERY_STATUS_TEXT) {
        if (statusCode_ == 0) {
            return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        }
        value = statusText_;
    } else {
        const char* name = HeaderNameOf(level);
        if (!name) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (level == HTTP_QUERY_CONTENT_LENGTH && LengthsConflict()) {
            return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        }
        const DWORD wanted = index ? *index : 0;
        const std::string* found = Find(name, wanted);
        if (!found) {
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        }
        value = *found;
    }

    const BOOL answered = asNumber ? AnswerNumber(value, buffer, bufferLength)
                                   : AnswerText(value, buffer, bufferLength);
    // The index advances only after a header answer succeeds, so a caller looping until
    // ERROR_HTTP_HEADER_NOT_FOUND reads each copy once.
    if (answered && index && level != HTTP_QUERY_STATUS_CODE && level != HTTP_QUERY_STATUS_TEXT) {
        ++*index;
    }
    return answered;
}
