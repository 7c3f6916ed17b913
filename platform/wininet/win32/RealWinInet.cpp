#include "platform/wininet/win32/RealWinInet.h"

#include <wininet.h>

#include <cstring>
#include <stop_token>

#include "platform/base/StopToken.h"
#include "platform/base/win32/WideText.h"

namespace realinet {

namespace {

// The context of a request handle: a share of its Completion, given up when WinInet
// says the handle is closing, its last report.
void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                       DWORD length) {
    if (!context) {
        return;
    }
    auto* share = reinterpret_cast<std::shared_ptr<Completion>*>(context);
    if (status == INTERNET_STATUS_REQUEST_COMPLETE && information &&
        length >= sizeof(INTERNET_ASYNC_RESULT)) {
        const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
        // A query of the data available puts its count where an error would be.
        (*share)->Report(result->dwResult != 0, result->dwResult ? 0 : result->dwError);
    } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        delete share;
    }
}

Call Started(BOOL result) {
    if (result) {
        return Call::Done;
    }
    return ::GetLastError() == ERROR_IO_PENDING ? Call::Pending : Call::Failed;
}

}  // namespace

void HandleCloser::operator()(void* handle) const {
    InternetCloseHandle(handle);
}

Completion::Completion()
    : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stopped_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
}

Completion::~Completion() {
    CloseHandle(done_);
    CloseHandle(stopped_);
}

void Completion::Arm() {
    succeeded = false;
    error = 0;
    ResetEvent(done_);
    ResetEvent(stopped_);
}

void Completion::Report(bool callSucceeded, DWORD callError) {
    succeeded = callSucceeded;
    error = callError;
    SetEvent(done_);
}

Completion::Outcome Completion::Wait(std::chrono::milliseconds limit) {
    const std::stop_token stop = platform::CurrentStopToken();
    const std::stop_callback wake(stop, [this] { SetEvent(stopped_); });
    const HANDLE events[2] = {done_, stopped_};
    const auto milliseconds = static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
        limit.count(), static_cast<std::chrono::milliseconds::rep>(INFINITE - 1)));
    switch (WaitForMultipleObjects(2, events, FALSE, milliseconds)) {
        case WAIT_OBJECT_0:
            return Outcome::Completed;
        case WAIT_OBJECT_0 + 1:
            return Outcome::Stopped;
        default:
            return Outcome::TimedOut;
    }
}

UniqueHandle OpenSession(const std::string& agent, DWORD accessType, const std::string& proxy,
                         const std::string& bypass) {
    const std::wstring wideProxy = platform::WidenReplacing(proxy);
    const std::wstring wideBypass = platform::WidenReplacing(bypass);
    const bool named = accessType == INTERNET_OPEN_TYPE_PROXY;
    UniqueHandle session(InternetOpenW(platform::WidenReplacing(agent).c_str(), accessType,
                                       named && !proxy.empty() ? wideProxy.c_str() : nullptr,
                                       named && !bypass.empty() ? wideBypass.c_str() : nullptr,
                                       INTERNET_FLAG_ASYNC));
    if (session) {
        // Handles made from the session from now on report to it.
        InternetSetStatusCallbackW(session.get(), &OnStatus);
    }
    return session;
}

UniqueHandle Connect(void* session, const std::string& host, std::uint16_t port) {
    // WinInet takes an IPv6 address without its brackets.
    std::string_view name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    return UniqueHandle(InternetConnectW(session, platform::WidenReplacing(name).c_str(), port,
                                         nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
}

UniqueHandle OpenRequest(void* connection, const std::string& verb, const std::string& target,
                         RequestFlags flags, const std::shared_ptr<Completion>& completion) {
    // Redirects are followed by the backend: Wine's WinInet does not follow a 308 and
    // knows no limit.
    DWORD requestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                         INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_KEEP_CONNECTION |
                         INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD;
    if (flags.reload) {
        requestFlags |= INTERNET_FLAG_PRAGMA_NOCACHE;
    }
    if (flags.tls) {
        requestFlags |= INTERNET_FLAG_SECURE;
    }
    auto* share = new std::shared_ptr<Completion>(completion);
    UniqueHandle request(HttpOpenRequestW(
        connection, platform::WidenReplacing(verb).c_str(),
        platform::WidenReplacing(target).c_str(), flags.http10 ? L"HTTP/1.0" : L"HTTP/1.1", nullptr,
        nullptr, requestFlags, reinterpret_cast<DWORD_PTR>(share)));
    if (!request) {
        delete share;  // no handle, so no closing report
    }
    return request;
}

void SetTimeouts(void* request, DWORD connectMs, DWORD receiveMs) {
    InternetSetOptionW(request, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
    InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &receiveMs, sizeof receiveMs);
}

Call SendRequest(void* request, const std::wstring& headers) {
    return Started(HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(),
                                    static_cast<DWORD>(headers.size()), nullptr, 0));
}

Call QueryDataAvailable(void* request, Completion& completion) {
    completion.available = 0;
    return Started(InternetQueryDataAvailable(request, &completion.available, 0, 0));
}

Call ReadFile(void* request, Completion& completion, DWORD size) {
    completion.bytesRead = 0;
    if (completion.buffer.size() < size) {
        completion.buffer.resize(size);
    }
    return Started(
        InternetReadFile(request, completion.buffer.data(), size, &completion.bytesRead));
}

struct Completion::ReadRecord {
    INTERNET_BUFFERSA buffers{};
    DWORD size = 0;
};

namespace {

// Bytes at the end of a read's buffer that no call has written, put there before it:
// Wine may complete a pending read of what has arrived as a mere notice that something
// has, having read nothing and left the count as it was.
constexpr unsigned char Untouched[16] = {0x7a, 0x65, 0x6c, 0x6b, 0x00, 0xff, 0x13, 0xa5,
                                         0x5a, 0xc3, 0x00, 0x01, 0xfe, 0x8d, 0x24, 0x6b};

}  // namespace

Call ReadArrived(void* request, Completion& completion, DWORD size) {
    completion.bytesRead = 0;
    if (!completion.readRecord) {
        completion.readRecord = std::make_unique<Completion::ReadRecord>();
    }
    Completion::ReadRecord& record = *completion.readRecord;
    if (size < sizeof Untouched) {
        // Too few for the untouched end: a plain read, whose count WinInet writes.
        record.size = 0;
        return ReadFile(request, completion, size);
    }
    if (completion.buffer.size() < size) {
        completion.buffer.resize(size);
    }
    std::memcpy(completion.buffer.data() + size - sizeof Untouched, Untouched, sizeof Untouched);
    record.size = size;
    record.buffers = {};
    record.buffers.dwStructSize = sizeof record.buffers;
    record.buffers.lpvBuffer = completion.buffer.data();
    record.buffers.dwBufferLength = size;
    // The A call: InternetReadFileExW is not implemented on every Windows.
    const Call call =
        Started(InternetReadFileExA(request, &record.buffers, IRF_ASYNC | IRF_NO_WAIT, 0));
    if (call == Call::Done) {
        completion.bytesRead = record.buffers.dwBufferLength;
    }
    return call;
}

void ReadArrivedCount(Completion& completion) {
    const Completion::ReadRecord& record = *completion.readRecord;
    if (record.size == 0) {
        return;
    }
    const DWORD count = record.buffers.dwBufferLength;
    const bool whole = count == record.size;
    const bool untouched = std::memcmp(completion.buffer.data() + record.size - sizeof Untouched,
                                       Untouched, sizeof Untouched) == 0;
    completion.bytesRead = whole && untouched ? 0 : count;
}

bool RawHeaders(void* request, std::string& headers) {
    // The A call: the W one would pass the bytes of a header value through a code page.
    DWORD length = 0;
    HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) {
        return false;
    }
    headers.assign(length, '\0');
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &length, nullptr)) {
        return false;
    }
    headers.resize(length);
    return true;
}

DWORD Translate(DWORD error, std::string& words) {
    switch (error) {
        case ERROR_INTERNET_INVALID_CA:
            words = "the server's certificate is signed by an authority that is not trusted";
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
            words = "the server's certificate names another host";
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
            words = "the server's certificate has expired or is not valid yet";
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case ERROR_INTERNET_SEC_CERT_REVOKED:
            words = "the server's certificate has been revoked";
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case ERROR_INTERNET_SEC_CERT_ERRORS:
        case ERROR_INTERNET_SEC_INVALID_CERT:
        case ERROR_INTERNET_SEC_CERT_NO_REV:
        case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            words = "the server's certificate could not be verified";
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case ERROR_INTERNET_CONNECTION_ABORTED:
            words = "the connection was aborted";
            return ERROR_INTERNET_CONNECTION_RESET;
        default:
            words.clear();
            return error;
    }
}

void AllowConnectionsPerServer(DWORD count) {
    InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &count, sizeof count);
    InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &count, sizeof count);
}

}  // namespace realinet
