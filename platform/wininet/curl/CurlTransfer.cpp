#include "platform/wininet/curl/CurlTransfer.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stop_token>
#include <string_view>

#include "platform/base/AsciiText.h"
#include "platform/base/StopToken.h"
#include "platform/wininet/LastError.h"
#include "platform/wininet/TransferSettings.h"

namespace {

constexpr long MaxRedirects = 10;
constexpr long ReceiveBufferSize = 256 * 1024;
constexpr int PollTimeoutMs = 1000;

// libcurl takes a TLS connection that ends without the server's close-notify as a clean
// end; for a body that runs to the connection's close that would make a cut connection
// a whole file. So the transfer hears of the close-notify itself.
void OnTlsEvent(const SSL* ssl, int where, int value) {
    // The alert that the server sent, not the one this end sends as it closes.
    if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT &&
        (value & 0xFF) == SSL3_AD_CLOSE_NOTIFY) {
        auto* seen = static_cast<bool*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        if (seen) {
            *seen = true;
        }
    }
}

CURLcode WatchForCloseNotify(CURL*, void* context, void* seen) {
    // A new connection: what an earlier one of a redirect said does not count.
    *static_cast<bool*>(seen) = false;
    SSL_CTX_set_app_data(static_cast<SSL_CTX*>(context), seen);
    SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), &OnTlsEvent);
    return CURLE_OK;
}

DWORD ErrorOf(CURLcode code, bool viaProxy) {
    switch (code) {
        case CURLE_PROXY:
            return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            // Through a proxy, the connection that could not be made is the proxy's.
            return viaProxy ? ERROR_INTERNET_PROXY_SERVER_UNREACHABLE
                            : ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return ERROR_INTERNET_SEC_CERT_ERRORS;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

}  // namespace

CurlTransfer::CurlTransfer(const std::string& url, const std::string& agent,
                           const ProxyChoice& proxy, bool http10, bool reload)
    : easy_(curl_easy_init()), multi_(curl_multi_init()) {
    if (!easy_ || !multi_) {
        return;  // Send reports it
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    // HTTP/1.1, so that a server that does not know the length sends its body in
    // chunks, whose end is known.
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION,
                     http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during a name lookup ends without waiting for the lookup.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &WatchForCloseNotify);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, &closeNotifySeen_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);

    // The proxy is always ours to say, so libcurl never reads the environment's on its
    // own; an empty one is none.
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");
    if (!proxy.Direct()) {
        shownProxy_ = ShownProxy(proxy.proxy);
    }

    if (reload) {
        requestHeaders_ = curl_slist_append(requestHeaders_, "Pragma: no-cache");
        requestHeaders_ = curl_slist_append(requestHeaders_, "Cache-Control: no-cache");
    }
}

CurlTransfer::~CurlTransfer() {
    if (multi_ && easy_ && sent_) {
        curl_multi_remove_handle(multi_, easy_);
    }
    if (easy_) {
        curl_easy_cleanup(easy_);
    }
    if (multi_) {
        curl_multi_cleanup(multi_);
    }
    curl_slist_free_all(requestHeaders_);
}

BOOL CurlTransfer::Send(const std::vector<std::string>& headers) {
    if (!easy_ || !multi_) {
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    }
    if (sent_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    for (const std::string& header : headers) {
        curl_slist* const appended = curl_slist_append(requestHeaders_, header.c_str());
        if (!appended) {
            return Fail(ERROR_INTERNET_INTERNAL_ERROR);
        }
        requestHeaders_ = appended;
    }
    if (requestHeaders_) {
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, requestHeaders_);
    }
    ApplySettings(TransferSettings::Current());
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    }
    sent_ = true;
    if (!RunUntil([this] { return headersFinal_; })) {
        return false;
    }
    if (!headersFinal_) {
        return Fail(ErrorOf(result_, !shownProxy_.empty()), errorText_);
    }
    return true;
}

BOOL CurlTransfer::Read(LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    if (!bytesRead || (!buffer && bytesToRead > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *bytesRead = 0;
    if (!headersFinal_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    if (bytesToRead == 0) {
        return true;
    }
    while (Buffered() == 0) {
        if (done_) {
            return result_ == CURLE_OK ? true
                                       : Fail(ErrorOf(result_, !shownProxy_.empty()), errorText_);
        }
        if (paused_) {
            Resume();
            continue;
        }
        if (!RunUntil([this] { return Buffered() > 0; })) {
            return false;
        }
    }
    const std::size_t count = std::min<std::size_t>(bytesToRead, Buffered());
    std::memcpy(buffer, body_.data() + head_, count);
    head_ += count;
    if (head_ == body_.size()) {
        body_.clear();
        head_ = 0;
    }
    *bytesRead = static_cast<DWORD>(count);
    return true;
}

BOOL CurlTransfer::Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index) const {
    if (!headersFinal_) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return headers_.Query(infoLevel, buffer, bufferLength, index);
}

BOOL CurlTransfer::QueryUrl(LPVOID buffer, LPDWORD bufferLength) const {
    if (!bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    char* url = nullptr;
    if (!easy_ || curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) {
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    const std::size_t length = std::strlen(url);
    if (!buffer || *bufferLength <= length) {
        *bufferLength = static_cast<DWORD>(length + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, url, length + 1);
    *bufferLength = static_cast<DWORD>(length);
    return true;
}

BOOL CurlTransfer::QueryProxy(LPVOID buffer, LPDWORD bufferLength) const {
    if (!bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The texts follow the structure, each ending in a zero.
    const std::size_t needed = sizeof(INTERNET_PROXY_INFO) + shownProxy_.size() + 2;
    if (!buffer || *bufferLength < needed) {
        *bufferLength = static_cast<DWORD>(needed);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
    char* texts = static_cast<char*>(buffer) + sizeof(INTERNET_PROXY_INFO);
    std::memcpy(texts, shownProxy_.c_str(), shownProxy_.size() + 1);
    texts[shownProxy_.size() + 1] = '\0';
    info->dwAccessType = shownProxy_.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
    info->lpszProxy = texts;
    info->lpszProxyBypass = texts + shownProxy_.size() + 1;
    *bufferLength = static_cast<DWORD>(needed);
    return true;
}

void CurlTransfer::ApplySettings(const TransferSettings& settings) {
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connectTimeout.count()));
    // No byte for this long ends the transfer. libcurl counts it in whole seconds, from
    // when its rate over the last few seconds drops to nothing: once bytes have come, that
    // is up to about five seconds after the last one.
    const auto silence = std::chrono::ceil<std::chrono::seconds>(settings.receiveTimeout);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(silence.count()));
    if (settings.trustedCertificates) {
        const std::string& pem = *settings.trustedCertificates;
        curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    }
}

// Drives libcurl on the calling thread until `condition` holds or the transfer has
// ended. False, with the reason set, when the thread was asked to stop or libcurl
// itself failed.
template <typename Condition>
bool CurlTransfer::RunUntil(Condition condition) {
    const std::stop_token stop = platform::CurrentStopToken();
    const std::stop_callback wakeOnStop(stop, [this] { curl_multi_wakeup(multi_); });
    while (!condition() && !done_) {
        if (stop.stop_requested()) {
            return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        }
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            return Fail(ERROR_INTERNET_INTERNAL_ERROR);
        }
        CollectResult();
        if (condition() || done_) {
            break;
        }
        if (curl_multi_poll(multi_, nullptr, 0, PollTimeoutMs, nullptr) != CURLM_OK) {
            return Fail(ERROR_INTERNET_INTERNAL_ERROR);
        }
    }
    return true;
}

void CurlTransfer::CollectResult() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            done_ = true;
            result_ = message->data.result;
            if (result_ == CURLE_OK && EndedByCutTlsConnection()) {
                result_ = CURLE_PARTIAL_FILE;
            }
            // An answer without an HTTP status line, or with a status that is no number, is
            // one that cannot be read, not a link of another scheme. libcurl tells them
            // apart by its words only.
            const std::string_view words(errorBuffer_);
            if (result_ == CURLE_UNSUPPORTED_PROTOCOL &&
                (words.find("HTTP/0.9") != std::string_view::npos ||
                 words.find("response code") != std::string_view::npos)) {
                result_ = CURLE_WEIRD_SERVER_REPLY;
            }
            // libcurl takes a head that the connection cut short as a whole one, with an
            // empty body: the connection closed before an answer came.
            if (result_ == CURLE_OK && !headEnded_) {
                result_ = CURLE_GOT_NOTHING;
            }
            TakeProxyRefusal();
            errorText_ = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result_);
            // A response with no body at all still has its headers.
            if (result_ == CURLE_OK) {
                headersFinal_ = true;
            }
        }
    }
}

// A proxy that would not open a tunnel answered CONNECT with a status of its own, which
// libcurl does not pass on as the response. One that asks for credentials is a response
// (407), as a forwarding proxy gives it; any other refuses the connection.
void CurlTransfer::TakeProxyRefusal() {
    long status = 0;
    if (result_ == CURLE_OK || headersFinal_ ||
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &status) != CURLE_OK || status < 300) {
        return;
    }
    if (status == HTTP_STATUS_PROXY_AUTH_REQ) {
        headers_.AddLine("HTTP/1.1 407 Proxy Authentication Required");
        headEnded_ = true;
        headersFinal_ = true;
        result_ = CURLE_OK;
    } else {
        result_ = CURLE_COULDNT_CONNECT;
    }
}

void CurlTransfer::Resume() {
    paused_ = false;
    // May hand over the held back data at once, through OnBody.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
}

// A body framed by nothing but the connection's close, over TLS, that ended without the
// server's close-notify: the connection was cut, and the body may be short.
bool CurlTransfer::EndedByCutTlsConnection() const {
    char* scheme = nullptr;
    if (closeNotifySeen_ || curl_easy_getinfo(easy_, CURLINFO_SCHEME, &scheme) != CURLE_OK ||
        !scheme || !platform::EqualsIgnoreAsciiCase(scheme, "https")) {
        return false;
    }
    const int status = headers_.StatusCode();
    const bool bodyless = status == 204 || status == 304 || (status >= 100 && status < 200);
    const std::string* encoding = headers_.Find("Transfer-Encoding");
    const bool chunked = encoding && platform::ContainsIgnoreAsciiCase(*encoding, "chunked");
    return !bodyless && !chunked && !headers_.Find("Content-Length");
}

bool CurlTransfer::IsRedirectToFollow() const {
    // libcurl follows every 3xx response that names a Location.
    const int status = headers_.StatusCode();
    const std::string* location = headers_.Find("Location");
    return status >= 300 && status <= 399 && location && !location->empty();
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.headEnded_ = false;  // a head begins: an interim one, a redirect's, or the last
    }
    if (line == "\r\n" || line == "\n") {
        transfer.headEnded_ = true;
        // The end of one response's headers: it is the final one unless an interim
        // response or a redirect that libcurl follows comes next.
        const int status = transfer.headers_.StatusCode();
        if (status >= 200 && !transfer.IsRedirectToFollow()) {
            transfer.headersFinal_ = true;
        }
    } else {
        transfer.headers_.AddLine(line);
    }
    return size * count;
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    if (transfer.Buffered() > 0 && transfer.Buffered() + length > BufferLimit) {
        transfer.paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // libcurl runs only once the caller has taken everything buffered, and taking the
    // last byte resets the buffer, so this appends behind the bytes still unread.
    transfer.body_.insert(transfer.body_.end(), data, data + length);
    transfer.headersFinal_ = true;
    return length;
}
