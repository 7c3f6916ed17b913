#include "platform/wininet/win32/WinInetBackend.h"

#include <string_view>

#include "platform/wininet/LastError.h"
#include "platform/wininet/RequestHeaders.h"
#include "platform/wininet/win32/RealWinInet.h"

namespace {

std::nullptr_t FailHandle(DWORD error) {
    Fail(error);
    return nullptr;
}

std::string TextOf(LPCSTR text) {
    return text ? text : "";
}

}  // namespace

WinInetBackend& WinInetBackend::Instance() {
    static WinInetBackend backend;
    return backend;
}

WinInetBackend::WinInetBackend() {
    realinet::AllowConnectionsPerServer(ConnectionsPerServer);
}

HINTERNET WinInetBackend::Insert(Object object) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t handle = nextHandle_++;
    handles_.emplace(handle, std::move(object));
    return reinterpret_cast<HINTERNET>(handle);
}

template <typename T>
std::shared_ptr<T> WinInetBackend::Find(HINTERNET handle) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (const auto* object = std::get_if<std::shared_ptr<T>>(&found->second)) {
        return *object;
    }
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
}

HINTERNET WinInetBackend::InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy,
                                        LPCSTR proxyBypass, DWORD /*flags*/) {
    // The session is the system's, with the host's proxy settings unless told otherwise.
    realinet::UniqueHandle handle =
        realinet::OpenSession(TextOf(agent), accessType, TextOf(proxy), TextOf(proxyBypass));
    if (!handle) {
        return FailHandle(::GetLastError());
    }
    auto session = std::make_shared<Session>();
    session->handle = std::shared_ptr<void>(handle.release(), realinet::HandleCloser());
    return Insert(std::shared_ptr<const Session>(std::move(session)));
}

HINTERNET WinInetBackend::InternetConnectA(HINTERNET internet, LPCSTR serverName,
                                           INTERNET_PORT port, LPCSTR userName, LPCSTR password,
                                           DWORD service, DWORD /*flags*/, DWORD_PTR /*context*/) {
    auto session = Find<const Session>(internet);
    if (!session) {
        return nullptr;
    }
    // As the libcurl client: no credentials to send, so none are taken.
    const bool credentials = (userName && *userName) || (password && *password);
    if (service != INTERNET_SERVICE_HTTP || !serverName || credentials) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    auto server = ServerAddress::Parse(serverName, port);
    if (!server) {
        const std::string_view name(serverName);
        const auto scheme = name.find("://");
        const bool otherScheme =
            scheme != std::string_view::npos && scheme > 0 && name.find_first_of("/?#") > scheme;
        return FailHandle(otherScheme ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                      : ERROR_INTERNET_INVALID_URL);
    }
    // The system's connection is made per request: a redirect may lead to another host.
    auto connection =
        std::make_shared<const Connection>(Connection{std::move(session), std::move(*server)});
    return Insert(std::move(connection));
}

HINTERNET WinInetBackend::HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName,
                                           LPCSTR version, LPCSTR /*referrer*/,
                                           LPCSTR* /*acceptTypes*/, DWORD flags,
                                           DWORD_PTR /*context*/) {
    auto target = Find<const Connection>(connection);
    if (!target) {
        return nullptr;
    }
    if (verb && std::string_view(verb) != "GET") {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    const std::string_view versionText = version ? version : "HTTP/1.1";
    if (versionText != "HTTP/1.1" && versionText != "HTTP/1.0") {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    const ServerAddress& server = target->server;
    RequestLocation location{server.tls, server.host, server.port,
                             server.RequestTarget(TextOf(objectName))};
    auto request = std::make_shared<WinInetRequest>(target->session->handle, std::move(location),
                                                    "GET", versionText == "HTTP/1.0",
                                                    (flags & INTERNET_FLAG_RELOAD) != 0);
    return Insert(std::move(request));
}

BOOL WinInetBackend::HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                      LPVOID /*optional*/, DWORD /*optionalLength*/) {
    auto found = Find<WinInetRequest>(request);
    if (!found) {
        return false;
    }
    std::string_view text;
    if (headers) {
        text = headersLength == static_cast<DWORD>(-1) ? std::string_view(headers)
                                                       : std::string_view(headers, headersLength);
    }
    // Checked here as by the libcurl client: WinInet itself would pass a bare line end.
    const auto lines = ParseRequestHeaders(text);
    if (!lines) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return found->Send(*lines);
}

BOOL WinInetBackend::HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer,
                                    LPDWORD bufferLength, LPDWORD index) {
    auto found = Find<WinInetRequest>(request);
    return found ? found->Query(infoLevel, buffer, bufferLength, index) : false;
}

BOOL WinInetBackend::InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                                      LPDWORD bytesRead) {
    if (bytesRead) {
        *bytesRead = 0;
    }
    auto found = Find<WinInetRequest>(file);
    return found ? found->Read(buffer, bytesToRead, bytesRead) : false;
}

BOOL WinInetBackend::InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                                          LPDWORD bufferLength) {
    if (option != INTERNET_OPTION_URL) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    auto found = Find<WinInetRequest>(internet);
    return found ? found->QueryUrl(buffer, bufferLength) : false;
}

BOOL WinInetBackend::InternetCloseHandle(HINTERNET handle) {
    Object closed;
    {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == handles_.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        closed = std::move(found->second);
        handles_.erase(found);
    }
    return true;
}

InternetBackend& DefaultInternetBackend() {
    return WinInetBackend::Instance();
}
