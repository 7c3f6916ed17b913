#include "platform/wininet/win32/WinInetRequest.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/base/win32/WideText.h"
#include "platform/wininet/LastError.h"
#include "platform/wininet/ServerAddress.h"
#include "platform/wininet/TransferSettings.h"

namespace {

using namespace std::chrono_literals;

// WinInet enforces the timeouts itself; ours, a little later, only guards against a
// report that never comes.
constexpr auto Grace = 5s;

std::string_view TrimBlanks(std::string_view text) {
    return platform::TrimAscii(text, " \t");
}

// Bytes that may not stand in a request target are percent-encoded, as the libcurl
// client does; a fragment is not sent.
std::string EncodeTarget(std::string_view raw) {
    raw = raw.substr(0, raw.find('#'));
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string target;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            target += '%';
            target += Hex[byte >> 4];
            target += Hex[byte & 0xF];
        } else {
            target += c;
        }
    }
    return target.empty() || target.front() != '/' ? "/" + target : target;
}

// Where a Location header sends the request, relative to where it went; null, with
// the reason in `error`, for another scheme or a malformed location.
std::optional<RequestLocation> Resolve(const RequestLocation& base, std::string_view location,
                                       DWORD& error) {
    error = ERROR_HTTP_REDIRECT_FAILED;
    location = TrimBlanks(location);
    const auto schemeEnd = location.find("://");
    const auto firstDelimiter = location.find_first_of("/?#");
    if (schemeEnd != std::string_view::npos &&
        (firstDelimiter == std::string_view::npos || schemeEnd < firstDelimiter)) {
        const std::string_view scheme = location.substr(0, schemeEnd);
        if (!platform::EqualsIgnoreAsciiCase(scheme, "http") &&
            !platform::EqualsIgnoreAsciiCase(scheme, "https")) {
            error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
            return std::nullopt;
        }
        const std::string_view rest = location.substr(schemeEnd + 3);
        const auto pathStart = std::min(rest.find_first_of("/?#"), rest.size());
        const auto server = ServerAddress::Parse(
            std::string(scheme) + "://" + std::string(rest.substr(0, pathStart)), 80);
        if (!server) {
            error = ERROR_INTERNET_INVALID_URL;
            return std::nullopt;
        }
        return RequestLocation{server->tls, server->host, server->port,
                               EncodeTarget(rest.substr(pathStart))};
    }
    if (location.starts_with("//")) {
        return Resolve(base, (base.tls ? "https:" : "http:") + std::string(location), error);
    }
    RequestLocation next = base;
    const std::string_view path =
        std::string_view(base.target)
            .substr(0, std::min(base.target.find('?'), base.target.size()));
    if (location.starts_with('/')) {
        next.target = EncodeTarget(location);
    } else if (location.starts_with('?')) {
        next.target = EncodeTarget(std::string(path) + std::string(location));
    } else {
        const auto folder = path.substr(0, path.rfind('/') + 1);
        next.target = EncodeTarget(std::string(folder) + std::string(location));
    }
    return next;
}

// A failure of the system's WinInet, as the libcurl client reports the same situation.
BOOL FailWith(DWORD error) {
    std::string words;
    const DWORD translated = realinet::Translate(error, words);
    return Fail(translated ? translated : ERROR_INTERNET_INTERNAL_ERROR, std::move(words));
}

}  // namespace

std::string RequestLocation::Url() const {
    return (tls ? "https://" : "http://") + host + ":" + std::to_string(port) + target;
}

WinInetRequest::WinInetRequest(std::shared_ptr<void> session, RequestLocation location,
                               std::string verb, bool http10, bool reload)
    : session_(std::move(session)),
      location_(std::move(location)),
      verb_(std::move(verb)),
      http10_(http10),
      reload_(reload) {
}

BOOL WinInetRequest::Send(const std::vector<std::string>& headers) {
    if (sent_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    sent_ = true;
    const TransferSettings settings = TransferSettings::Current();
    connectTimeout_ = settings.connectTimeout;
    receiveTimeout_ = settings.receiveTimeout;

    // WinInet's no-cache flag sends the Pragma line alone; caches of today read this one.
    std::string lines = reload_ ? "Cache-Control: no-cache\r\n" : "";
    for (const std::string& header : headers) {
        lines += header + "\r\n";
    }
    const std::wstring wideLines = platform::WidenReplacing(lines);
    for (int redirects = 0;; ++redirects) {
        if (!SendHop(wideLines)) {
            return false;
        }
        const int status = headers_.StatusCode();
        const std::string* location = headers_.Find("Location");
        if (status < 300 || status > 399 || !location || location->empty()) {
            break;
        }
        if (redirects == MaxRedirects) {
            return Fail(ERROR_HTTP_REDIRECT_FAILED, "too many redirects");
        }
        DWORD error = 0;
        const auto next = Resolve(location_, *location, error);
        if (!next) {
            return Fail(error, "the server redirected to a location that cannot be followed");
        }
        location_ = *next;
        if (status == 303 && verb_ != "HEAD") {
            verb_ = "GET";
        }
    }
    headersFinal_ = true;
    bodyLength_ = BodyLength();
    return true;
}

BOOL WinInetRequest::SendHop(const std::wstring& headers) {
    // The request before closes first, then its connection.
    hop_.request.reset();
    hop_.connection.reset();
    headers_ = {};
    hop_.connection = realinet::Connect(session_.get(), location_.host, location_.port);
    if (!hop_.connection) {
        return FailWith(::GetLastError());
    }
    hop_.completion = std::make_shared<realinet::Completion>();
    hop_.request = realinet::OpenRequest(hop_.connection.get(), verb_, location_.target,
                                         {http10_, location_.tls, reload_}, hop_.completion);
    if (!hop_.request) {
        return FailWith(::GetLastError());
    }
    const auto milliseconds = [](std::chrono::milliseconds timeout) {
        return static_cast<DWORD>(
            std::min<std::chrono::milliseconds::rep>(timeout.count(), 0x7FFFFFFF));
    };
    realinet::SetTimeouts(hop_.request.get(), milliseconds(connectTimeout_),
                          milliseconds(receiveTimeout_));

    hop_.completion->Arm();
    switch (realinet::SendRequest(hop_.request.get(), headers)) {
        case realinet::Call::Failed:
            return FailWith(::GetLastError());
        case realinet::Call::Pending:
            if (!AwaitCompletion(connectTimeout_ + receiveTimeout_ + Grace)) {
                return false;
            }
            break;
        case realinet::Call::Done:
            break;
    }

    std::string raw;
    if (!realinet::RawHeaders(hop_.request.get(), raw)) {
        return FailWith(::GetLastError());
    }
    // WinInet takes an answer without a status line for an HTTP/0.9 body; the libcurl
    // client, rightly, for one that cannot be read.
    if (!raw.starts_with("HTTP/")) {
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "the server's answer has no status line");
    }
    std::string_view rest = raw;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        if (!line.empty()) {
            headers_.AddLine(line);
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    }
    if (headers_.StatusCode() < 100) {
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "the server's status is no number");
    }
    return true;
}

bool WinInetRequest::AwaitCompletion(std::chrono::milliseconds limit) {
    switch (hop_.completion->Wait(limit)) {
        case realinet::Completion::Outcome::Completed:
            if (!hop_.completion->succeeded) {
                FailWith(hop_.completion->error);
                return false;
            }
            return true;
        case realinet::Completion::Outcome::Stopped:
            abandoned_ = true;
            Fail(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        case realinet::Completion::Outcome::TimedOut:
            abandoned_ = true;
            Fail(ERROR_INTERNET_TIMEOUT);
            return false;
    }
    return false;
}

BOOL WinInetRequest::Read(LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    if (!bytesRead || (!buffer && bytesToRead > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *bytesRead = 0;
    if (!headersFinal_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    if (abandoned_) {
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    }
    if (bytesToRead == 0) {
        return true;
    }
    if (blockHead_ == block_.size()) {
        if (ended_) {
            return true;
        }
        if (!FillBlock()) {
            return false;
        }
    }
    const std::size_t count = std::min<std::size_t>(bytesToRead, block_.size() - blockHead_);
    std::memcpy(buffer, block_.data() + blockHead_, count);
    blockHead_ += count;
    *bytesRead = static_cast<DWORD>(count);
    return true;
}

// The next block of the body: all that has arrived, up to BlockSize, without waiting
// for more once something has; none at its end, when a body shorter than its
// Content-Length fails as a cut connection does. Reading what has arrived rather than
// the count a query tells matters under Wine, whose count never passes its 8 KiB
// buffer, and each of its calls costs as much as a read of 64 KiB.
BOOL WinInetRequest::FillBlock() {
    block_.clear();
    blockHead_ = 0;
    realinet::Completion& completion = *hop_.completion;
    for (;;) {
        // WinInet reads past an announced length, and a body where none may be.
        DWORD size = BlockSize;
        if (bodyLength_) {
            if (bodyRead_ >= *bodyLength_) {
                ended_ = true;
                return true;
            }
            size = static_cast<DWORD>(std::min<std::uint64_t>(size, *bodyLength_ - bodyRead_));
        }
        completion.Arm();
        switch (realinet::ReadArrived(hop_.request.get(), completion, size)) {
            case realinet::Call::Failed:
                return FailWith(::GetLastError());
            case realinet::Call::Pending:
                // Nothing had arrived: done once something has.
                if (!AwaitCompletion(receiveTimeout_ + Grace)) {
                    return false;
                }
                realinet::ReadArrivedCount(completion);
                if (completion.bytesRead == 0) {
                    continue;
                }
                break;
            case realinet::Call::Done:
                break;
        }
        if (completion.bytesRead == 0) {
            // None now: the body's end, or more to wait for, as a query tells.
            switch (AwaitMoreOfTheBody()) {
                case Wait::Failed:
                    return false;
                case Wait::More:
                    continue;
                case Wait::Ended:
                    break;
            }
            ended_ = true;
            if (!BodyEndsAtItsLength()) {
                return Fail(ERROR_INTERNET_CONNECTION_RESET,
                            "the connection closed before the body's end");
            }
            // WinInet takes a head that the connection's close cut short for a whole one
            // (a half line it drops) with a body to the close: with nothing after it, no
            // answer tells it from that, and an empty file would replace a whole one.
            if (!bodyLength_ && bodyRead_ == 0 && !Chunked()) {
                return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                            "the connection closed before the server's answer was whole");
            }
            return true;
        }
        block_.assign(completion.buffer.data(), completion.buffer.data() + completion.bytesRead);
        bodyRead_ += completion.bytesRead;
        return true;
    }
}

WinInetRequest::Wait WinInetRequest::AwaitMoreOfTheBody() {
    realinet::Completion& completion = *hop_.completion;
    completion.Arm();
    switch (realinet::QueryDataAvailable(hop_.request.get(), completion)) {
        case realinet::Call::Failed:
            FailWith(::GetLastError());
            return Wait::Failed;
        case realinet::Call::Pending:
            // Its count comes when asked again.
            return AwaitCompletion(receiveTimeout_ + Grace) ? Wait::More : Wait::Failed;
        case realinet::Call::Done:
            break;
    }
    return completion.available == 0 ? Wait::Ended : Wait::More;
}

// WinInet ends a body whose connection closed early as if it were whole.
bool WinInetRequest::BodyEndsAtItsLength() const {
    return !bodyLength_ || bodyRead_ >= *bodyLength_;
}

bool WinInetRequest::Chunked() const {
    const std::string* encoding = headers_.Find("Transfer-Encoding");
    return encoding && platform::ContainsIgnoreAsciiCase(*encoding, "chunked");
}

// How long the body is by the response's head: none for a HEAD, 1xx, 204 or 304, the
// Content-Length where no chunks frame it, else unknown (to the connection's close).
std::optional<std::uint64_t> WinInetRequest::BodyLength() const {
    const int status = headers_.StatusCode();
    if (verb_ == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) {
        return 0;
    }
    if (Chunked()) {
        return std::nullopt;
    }
    const std::string* length = headers_.Find("Content-Length");
    if (!length) {
        return std::nullopt;
    }
    const std::string_view digits = TrimBlanks(*length);
    std::uint64_t expected = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;  // the length is no number; the query says so
    }
    return expected;
}

BOOL WinInetRequest::Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                           LPDWORD index) const {
    if (!headersFinal_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return headers_.Query(infoLevel, buffer, bufferLength, index);
}

BOOL WinInetRequest::QueryUrl(LPVOID buffer, LPDWORD bufferLength) const {
    if (!bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!sent_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    const std::string url = location_.Url();
    if (!buffer || *bufferLength <= url.size()) {
        *bufferLength = static_cast<DWORD>(url.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, url.c_str(), url.size() + 1);
    *bufferLength = static_cast<DWORD>(url.size());
    return true;
}
