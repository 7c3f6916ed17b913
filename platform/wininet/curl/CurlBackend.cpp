/*
 * Implements the Internet calls as a table of numbered handles over three kinds of object.
 * InternetOpenA records a session's agent and proxy setting. InternetConnectA checks a server name
 * against a session and settles its proxy once. HttpOpenRequestA builds a CurlTransfer from that
 * connection. The send, query, read and option calls look a transfer up by handle and pass the
 * work to it, so a request handle must come from that chain in order. Each lookup copies the
 * object's shared pointer under the mutex, and closing removes only the table entry.
 */
#include "platform/wininet/curl/CurlBackend.h"

#include <string_view>

#include "platform/wininet/LastError.h"
#include "platform/wininet/RequestHeaders.h"
#include "platform/wininet/curl/SystemProxy.h"

namespace {

// Reports the error through Fail and yields nullptr, so a call that returns a handle can fail in
// one statement.
std::nullptr_t FailHandle(DWORD error) {
    Fail(error);
    return nullptr;
}

// A null text from the caller reads as empty, so an absent agent, proxy, bypass list or object
// name becomes an empty string.
std::string TextOf(LPCSTR text) {
    return text ? text : "";
}

// The session's choice for this server, or the host's settings.
std::shared_ptr<const ProxyChoice> ProxyOf(const ProxySetting& setting,
                                           const ServerAddress& server) {
    switch (setting.accessType) {
        case INTERNET_OPEN_TYPE_DIRECT:
            // Direct access: an empty choice, with no proxy.
            return std::make_shared<const ProxyChoice>();
        case INTERNET_OPEN_TYPE_PROXY:
            // An explicit proxy, unless the bypass list matches this host, in which case the empty
            // proxy string means the server is reached directly.
            return std::make_shared<const ProxyChoice>(ProxyChoice{
                NoProxyMatches(server.host, setting.bypass) ? std::string() : setting.proxy});
        default:
            // Any other access type asks SystemProxyFor about the server's URL with an empty path.
            return SystemProxyFor(server.Url(""));
    }
}

}  // namespace

CurlBackend& CurlBackend::Instance() {
    // A function-local static, so construction and its single curl_global_init call happen once,
    // on first use, even if threads race to it.
    static CurlBackend backend;
    return backend;
}

CurlBackend::CurlBackend() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

HINTERNET CurlBackend::Insert(Object object) {
    std::lock_guard lock(mutex_);
    // The counter only grows, so the number of a closed handle is not given out again.
    const std::uintptr_t handle = nextHandle_++;
    handles_.emplace(handle, std::move(object));
    return reinterpret_cast<HINTERNET>(handle);
}

template <typename T>
std::shared_ptr<T> CurlBackend::Find(HINTERNET handle) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The handle exists but holds another kind of object, such as a session handle given to
    // HttpSendRequestA.
    if (const auto* object = std::get_if<std::shared_ptr<T>>(&found->second)) {
        // A copy of the pointer, so the object outlives the lock and any concurrent close until
        // the caller drops it.
        return *object;
    }
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
}

HINTERNET CurlBackend::InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy,
                                     LPCSTR proxyBypass, DWORD /*flags*/) {
    auto session = std::make_shared<Session>();
    session->agent = TextOf(agent);
    session->proxy = {accessType, TextOf(proxy), TextOf(proxyBypass)};
    // Stored as a pointer to const, the alternative that Find<const Session> matches.
    return Insert(std::shared_ptr<const Session>(std::move(session)));
}

HINTERNET CurlBackend::InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                                        LPCSTR userName, LPCSTR password, DWORD service,
                                        DWORD /*flags*/, DWORD_PTR /*context*/) {
    auto session = Find<const Session>(internet);
    if (!session) {
        return nullptr;
    }
    // Credentials would have to be sent somewhere; this client sends none, so it refuses
    // them rather than drop them unnoticed.
    const bool credentials = (userName && *userName) || (password && *password);
    // Only the HTTP service with a named server is served.
    if (service != INTERNET_SERVICE_HTTP || !serverName || credentials) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    auto server = ServerAddress::Parse(serverName, port);
    if (!server) {
        // A scheme this client does not speak is a reason of its own.
        const std::string_view name(serverName);
        const auto scheme = name.find("://");
        const bool otherScheme =
            scheme != std::string_view::npos && scheme > 0 && name.find_first_of("/?#") > scheme;
        return FailHandle(otherScheme ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                      : ERROR_INTERNET_INVALID_URL);
    }
    // The proxy is settled once here and shared by every request opened on this connection.
    auto proxy = ProxyOf(session->proxy, *server);
    auto connection = std::make_shared<const Connection>(
        Connection{std::move(session), std::move(*server), std::move(proxy)});
    return Insert(std::move(connection));
}

HINTERNET CurlBackend::HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName,
                                        LPCSTR version, LPCSTR /*referrer*/,
                                        LPCSTR* /*acceptTypes*/, DWORD flags,
                                        DWORD_PTR /*context*/) {
    auto target = Find<const Connection>(connection);
    if (!target) {
        return nullptr;
    }
    // The stand-in speaks GET, which is all its callers ask for.
    if (verb && std::string_view(verb) != "GET") {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // A null verb passed as GET above, and a null version is taken as HTTP/1.1; only the two 1.x
    // versions pass.
    const std::string_view versionText = version ? version : "HTTP/1.1";
    if (versionText != "HTTP/1.1" && versionText != "HTTP/1.0") {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // A null object name gives an empty path.
    const std::string url = target->server.Url(TextOf(objectName));
    auto transfer = std::make_shared<CurlTransfer>(url, target->session->agent, *target->proxy,
                                                   versionText == "HTTP/1.0",
                                                   (flags & INTERNET_FLAG_RELOAD) != 0);
    return Insert(std::move(transfer));
}

BOOL CurlBackend::HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                   LPVOID /*optional*/, DWORD /*optionalLength*/) {
    auto transfer = Find<CurlTransfer>(request);
    if (!transfer) {
        return false;
    }
    std::string_view text;
    if (headers) {
        // A length of -1 means the headers text ends at its zero; the optional body is never sent.
        text = headersLength == static_cast<DWORD>(-1) ? std::string_view(headers)
                                                       : std::string_view(headers, headersLength);
    }
    // Headers that do not parse fail the call before Send runs, so the transfer stays unsent and
    // can be sent again.
    const auto lines = ParseRequestHeaders(text);
    if (!lines) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return transfer->Send(*lines);
}

BOOL CurlBackend::HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer,
                                 LPDWORD bufferLength, LPDWORD index) {
    auto transfer = Find<CurlTransfer>(request);
    return transfer ? transfer->Query(infoLevel, buffer, bufferLength, index) : false;
}

BOOL CurlBackend::InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                                   LPDWORD bytesRead) {
    // Zeroed first, so the caller sees zero bytes even when the handle lookup fails.
    if (bytesRead) {
        *bytesRead = 0;
    }
    auto transfer = Find<CurlTransfer>(file);
    return transfer ? transfer->Read(buffer, bytesToRead, bytesRead) : false;
}

BOOL CurlBackend::InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                                       LPDWORD bufferLength) {
    // The option is checked before the handle, so an unsupported option fails with
    // ERROR_INTERNET_INVALID_OPTION whatever the handle is.
    if (option != INTERNET_OPTION_URL && option != INTERNET_OPTION_PROXY) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    // Only request handles answer these options; a session or connection handle fails here with
    // ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
    auto transfer = Find<CurlTransfer>(internet);
    if (!transfer) {
        return false;
    }
    return option == INTERNET_OPTION_URL ? transfer->QueryUrl(buffer, bufferLength)
                                         : transfer->QueryProxy(buffer, bufferLength);
}

BOOL CurlBackend::InternetCloseHandle(HINTERNET handle) {
    Object closed;
    {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == handles_.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        // Closing a session leaves its connections working, since each Connection holds its own
        // pointer to the Session.
        closed = std::move(found->second);
        handles_.erase(found);
    }
    // The object goes when its last user is done with it, outside the lock.
    return true;
}

InternetBackend& DefaultInternetBackend() {
    // Every user of the default backend shares this one instance.
    return CurlBackend::Instance();
}
