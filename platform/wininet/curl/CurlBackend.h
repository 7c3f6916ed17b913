/*
 * Declares the libcurl backend and the objects its handles name. A Session keeps the agent and
 * proxy setting, a Connection ties a session to a parsed server and its settled proxy, and a
 * CurlTransfer carries one request. Each object refers to its parent by shared pointer, so closing
 * a parent handle does not cut off its children.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "platform/wininet/InternetBackend.h"
#include "platform/wininet/ServerAddress.h"
#include "platform/wininet/curl/CurlTransfer.h"

// The Internet client over libcurl. Handles are numbers into a table, never pointers,
// so a stale or made-up handle is refused rather than followed. Each call holds its
// object alive while it runs.
class CurlBackend final : public InternetBackend {
public:
    static CurlBackend& Instance();

    HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                            DWORD flags) override;
    HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT port,
                               LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                               DWORD_PTR context) override;
    HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                               LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags,
                               DWORD_PTR context) override;
    BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                          DWORD optionalLength) override;
    BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                        LPDWORD index) override;
    BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead,
                          LPDWORD bytesRead) override;
    BOOL InternetCloseHandle(HINTERNET handle) override;
    BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer,
                              LPDWORD bufferLength) override;

private:
    CurlBackend();

    // What InternetOpenA records; read later as connections are made and requests opened.
    struct Session {
        std::string agent;
        ProxySetting proxy;
    };
    // Keeps its session alive; proxy is the choice made once for this server.
    struct Connection {
        std::shared_ptr<const Session> session;
        ServerAddress server;
        std::shared_ptr<const ProxyChoice> proxy;
    };
    using Object = std::variant<std::shared_ptr<const Session>, std::shared_ptr<const Connection>,
                                std::shared_ptr<CurlTransfer>>;

    // Adds an object under the next number and returns that number as the handle.
    HINTERNET Insert(Object object);
    // Gives the object of type T for a handle, or null with the last error set to an invalid
    // handle or a wrong handle type.
    template <typename T>
    std::shared_ptr<T> Find(HINTERNET handle);

    // Guards handles_ and nextHandle_, held only while the table is read or changed, never during
    // network work.
    std::mutex mutex_;
    std::unordered_map<std::uintptr_t, Object> handles_;
    // Starts at 1, so no handle equals a null HINTERNET.
    std::uintptr_t nextHandle_ = 1;
};
