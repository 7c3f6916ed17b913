/*
 * Thin helpers over WinINet that open a GET request and read what its response carries: status,
 * headers, final URL, proxy and Retry-After. Header reads of bounded size go through QueryText
 * with a HeaderBufferSize stack buffer. Content-Disposition and the URL instead grow their buffer
 * once when the client reports ERROR_INSUFFICIENT_BUFFER. Failures come back as null, 0 or a
 * fallback value rather than an error. AnnouncedLength tells a missing header from a failed read
 * by checking GetLastError right after the query.
 */
#include "httpreader/Response.h"

#include "httpreader/ByteCount.h"
#include "httpreader/ReaderEvents.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/THttpReaderThread.h"
#include "httpreader/TransferFailure.h"

namespace {

constexpr DWORD HeaderBufferSize = THttpReaderThread::HeaderBufferSize;

}  // namespace

HINTERNET OpenRequest(HINTERNET Connection, const std::string& ObjectName) {
    // HTTP/1.1: a server that does not know the length sends its body in chunks, whose
    // end is known.
    return HttpOpenRequestA(Connection, "GET", ObjectName.c_str(), "HTTP/1.1", nullptr, nullptr,
                            INTERNET_FLAG_RELOAD, 0);
}

// HTTP_QUERY_FLAG_NUMBER makes the client write the status as a DWORD; any failed query reads as
// 0.
DWORD StatusOf(HINTERNET Request) {
    DWORD Status = 0;
    DWORD Size = sizeof Status;
    DWORD Index = 0;
    return HttpQueryInfoA(Request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &Status, &Size,
                          &Index)
               ? Status
               : 0;
}

std::optional<std::string> QueryText(HINTERNET Request, DWORD Level) {
    // A header longer than HeaderBufferSize fails like a missing one and yields null. On success,
    // Length is the text's length, so the string carries no terminator.
    char Buffer[HeaderBufferSize];
    DWORD Length = sizeof Buffer;
    DWORD Index = 0;
    if (!HttpQueryInfoA(Request, Level, Buffer, &Length, &Index)) {
        return std::nullopt;
    }
    return std::string(Buffer, Length);
}

std::optional<std::int64_t> LengthOf(HINTERNET Request) {
    const auto Text = QueryText(Request, HTTP_QUERY_CONTENT_LENGTH);
    return Text ? ParseByteCount(*Text) : std::nullopt;
}

std::optional<std::int64_t> AnnouncedLength(HINTERNET Request) {
    const auto Text = QueryText(Request, HTTP_QUERY_CONTENT_LENGTH);
    if (!Text) {
        // GetLastError must follow the failed query directly: only ERROR_HTTP_HEADER_NOT_FOUND
        // means no Content-Length. Any other failure, such as a header too long for the buffer,
        // gives null rather than UnknownLength.
        return GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND ? std::optional(UnknownLength)
                                                             : std::nullopt;
    }
    return ParseByteCount(*Text);
}

std::string ValidatorOf(HINTERNET Request) {
    // The ETag is tried first, so a weak or unusable tag falls through to Last-Modified. For
    // example, an ETag W/"x" beside a Last-Modified date yields the date.
    for (const DWORD Level : {HTTP_QUERY_ETAG, HTTP_QUERY_LAST_MODIFIED}) {
        const auto Value = QueryText(Request, Level);
        if (Value && IsUsableValidator(*Value)) {
            return *Value;
        }
    }
    return {};
}

std::string FinalUrlOf(HINTERNET Request, const std::string& Asked) {
    std::string Url(2048, '\0');
    DWORD Length = static_cast<DWORD>(Url.size());
    // On ERROR_INSUFFICIENT_BUFFER the client puts the size it needs in Length, so one resize and
    // a second query fetch the whole URL past the first 2048 characters.
    if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, Url.data(), &Length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return Asked;
        }
        Url.resize(Length);
        if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, Url.data(), &Length)) {
            return Asked;
        }
    }
    // Trims the string to the length the client reported, dropping the unused zero fill.
    Url.resize(Length);
    return Url;
}

std::optional<std::string> DispositionOf(HINTERNET Request) {
    std::string Value(HeaderBufferSize, '\0');
    DWORD Length = static_cast<DWORD>(Value.size());
    DWORD Index = 0;
    if (!HttpQueryInfoA(Request, HTTP_QUERY_CONTENT_DISPOSITION, Value.data(), &Length, &Index)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        Value.resize(Length);
        // Index is reset so the retry asks for the first Content-Disposition again, into a buffer
        // sized by the length the first call reported.
        Index = 0;
        if (!HttpQueryInfoA(Request, HTTP_QUERY_CONTENT_DISPOSITION, Value.data(), &Length,
                            &Index)) {
            return std::nullopt;
        }
    }
    Value.resize(Length);
    return Value;
}

std::optional<std::chrono::seconds> RetryAfterOf(HINTERNET Request) {
    const auto Wait = QueryText(Request, HTTP_QUERY_RETRY_AFTER);
    // The current time is passed so that a Retry-After given as a date becomes a wait from now.
    return Wait ? ParseRetryAfter(*Wait, std::chrono::system_clock::now()) : std::nullopt;
}

std::optional<ProxyInUse> ProxyOf(HINTERNET Request) {
    // alignas lets the buffer be read as an INTERNET_PROXY_INFO below. The bytes beyond the struct
    // give the client room for the data it returns with it.
    alignas(INTERNET_PROXY_INFO) char Buffer[sizeof(INTERNET_PROXY_INFO) + 1024];
    DWORD Length = sizeof Buffer;
    if (!InternetQueryOptionA(Request, INTERNET_OPTION_PROXY, Buffer, &Length)) {
        // Nameless, and not taken for the one whose name was not found.
        return ProxyInUse{{}, false};
    }
    const auto& Info = *reinterpret_cast<const INTERNET_PROXY_INFO*>(Buffer);
    // Any access type other than a named proxy, or a proxy field that is null, counts as going
    // straight to the server.
    if (Info.dwAccessType != INTERNET_OPEN_TYPE_PROXY || !Info.lpszProxy) {
        return std::nullopt;
    }
    return ReadProxyInUse(Info.lpszProxy);
}
