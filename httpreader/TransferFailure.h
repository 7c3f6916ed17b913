#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/WinTypes.h"
#include "platform/files/DiskError.h"

// Why a transfer failed, in one short line that tells the user what to do about it, and
// whether the cause may pass, so that trying again may help.
struct TransferFailure {
    TransferFailure() = default;
    TransferFailure(std::string reason, bool passing = false)
        : Reason(std::move(reason)), Passing(passing) {}

    std::string Reason;
    bool Passing = false;
    // How long the server asked to be left alone, where it said so.
    std::optional<std::chrono::seconds> RetryAfter;
};

// The proxy a request went through, as the reasons name it.
struct ProxyInUse {
    std::string Shown;  // "proxy.example:3128"; empty when the client cannot say which
    // Whether the proxy looks up the server's name itself (http, https, socks4a and
    // socks5h proxies do): then a name that could not be found is the proxy's own.
    bool ResolvesNames = true;
};

// From the client's "scheme://host:port" of the proxy (a bare "host:port" is an http
// proxy). Credentials, had the text any, are left out.
ProxyInUse ReadProxyInUse(std::string_view proxy);

// A size as people read it: "512 bytes", "1.2 kB", "3.0 MB", "4.7 GB".
std::string SizeText(std::int64_t bytes);

// An answer that is no success: "404 Not Found". 408, 429 and the server's passing
// troubles (500, 502, 503, 504) may pass.
// Through a proxy, a 407 is the proxy asking for credentials.
TransferFailure StatusFailure(int status, std::string_view phrase,
                              std::optional<std::chrono::seconds> retryAfter,
                              const std::optional<ProxyInUse>& proxy = std::nullopt);

// A request that got no answer: the Internet client's error, the host it was for, and
// the client's own words on it (a certificate's fault, say), which may be empty, and the
// proxy the request went through, if any: a proxy that refused or could not be found is
// named as the one at fault.
TransferFailure RequestFailure(DWORD error, std::string_view host, std::string_view detail,
                               const std::optional<ProxyInUse>& proxy = std::nullopt);

// A body that ended before its end: after `received` of `total` bytes (negative when
// unknown), by a broken connection or by a silence that ran out.
TransferFailure CutShortFailure(DWORD error, std::int64_t received, std::int64_t total);

// A file that could not be made, written or named in `folder`, by the disk's error.
TransferFailure DiskFailure(const platform::DiskError& error, std::string_view folder);

// Retry-After: a count of seconds, or an HTTP date from `now` on. Null when it is
// neither; a date in the past is no wait.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

// The wait before try `retry` (1 for the first retry): 1, 2, 4, 8, 16 seconds, or what
// the server asked for, but never more than a minute.
std::chrono::seconds RetryWait(int retry, std::optional<std::chrono::seconds> retryAfter);

// The host of a URL as the user gave it, for the reasons: "example.com", "host:8080".
std::string HostOf(std::string_view url);

// A URL to show or log: without the user name and password it may carry.
std::string WithoutCredentials(std::string_view url);
