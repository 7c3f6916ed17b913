#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wininet/HttpResponseHeaders.h"
#include "platform/wininet/WinInet.h"
#include "platform/wininet/win32/RealWinInet.h"

// Where a request goes: scheme, host, port and request target.
struct RequestLocation {
    bool tls = false;
    std::string host;  // brackets of an IPv6 address included
    std::uint16_t port = 0;
    std::string target;  // "/path?query", percent-encoded

    std::string Url() const;
};

// One HTTP request over the system's WinInet, as the calls of WinInet.h see it: Send
// follows redirects itself and keeps the final response's head; Read serves the
// caller's reads from blocks of up to BlockSize, all that has arrived, since each
// WinInet read has a fixed cost (about 75 µs under Wine) whatever its size. Every wait ends at a
// stop request of the calling thread and at the caller's timeouts.
class WinInetRequest {
public:
    static constexpr DWORD BlockSize = 1024 * 1024;
    static constexpr int MaxRedirects = 10;  // as many as the libcurl client follows

    WinInetRequest(std::shared_ptr<void> session, RequestLocation location, std::string verb,
                   bool http10, bool reload);

    BOOL Send(const std::vector<std::string>& headers);
    BOOL Read(LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
    BOOL Query(DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) const;
    BOOL QueryUrl(LPVOID buffer, LPDWORD bufferLength) const;

private:
    // One request of the chain of redirects. The request handle closes before its
    // connection's.
    struct Hop {
        realinet::UniqueHandle connection;
        std::shared_ptr<realinet::Completion> completion;
        realinet::UniqueHandle request;
    };

    BOOL SendHop(const std::wstring& headers);
    // Waits for the pending call of this hop; false, with the reason set, when it
    // failed, the thread was asked to stop, or `limit` passed.
    bool AwaitCompletion(std::chrono::milliseconds limit);
    BOOL FillBlock();
    // When nothing has arrived: whether the body ended or more came, waiting for it.
    enum class Wait { More, Ended, Failed };
    Wait AwaitMoreOfTheBody();
    bool BodyEndsAtItsLength() const;
    std::optional<std::uint64_t> BodyLength() const;
    bool Chunked() const;

    std::shared_ptr<void> session_;
    RequestLocation location_;
    std::string verb_;
    bool http10_;
    bool reload_;
    std::chrono::milliseconds connectTimeout_{};
    std::chrono::milliseconds receiveTimeout_{};

    Hop hop_;
    bool sent_ = false;
    bool headersFinal_ = false;
    bool ended_ = false;
    bool abandoned_ = false;  // a call left pending by a stop or timeout: nothing more works
    HttpResponseHeaders headers_;
    std::uint64_t bodyRead_ = 0;
    std::optional<std::uint64_t> bodyLength_;

    std::vector<char> block_;
    std::size_t blockHead_ = 0;
};
