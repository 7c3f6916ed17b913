/*
 * Turns HTTP statuses, Internet client error codes, bodies cut short and disk errors into one-line
 * TransferFailure reasons, and marks which causes may pass so that a retry is worth making. Hosts
 * and server text reach the reasons through HostOf and Printable, so they show only as trimmed
 * printable ASCII without link credentials. ParseRetryAfter reads a server's Retry-After value,
 * StatusFailure keeps it only for statuses that may pass, and RetryWait turns it, or the retry
 * count, into a wait that LongestWait caps.
 */
#include "httpreader/TransferFailure.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "httpreader/HttpDate.h"
#include "platform/base/AsciiText.h"
#include "platform/wininet/WinInet.h"

namespace {

// The cap on every wait RetryWait gives, and also the wait ParseRetryAfter gives for a count of
// seconds too large for int64.
constexpr std::chrono::seconds LongestWait(60);

// The phrase of a status that came without one.
std::string_view StandardPhrase(int status) {
    // A status not listed gives an empty phrase, and StatusFailure then shows the number alone.
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return {};
    }
}

// What a server may send as its phrase is shown, so only printable ASCII of it.
std::string Printable(std::string_view text, std::size_t longest = 80) {
    std::string shown;
    for (const char c : platform::TrimAscii(text)) {
        // Checked before appending, so the result stops at exactly `longest` bytes.
        if (shown.size() == longest) {
            break;
        }
        // Bytes from 0x80 on fail this test whether char is signed or not, so each byte of a
        // multibyte UTF-8 character shows as its own '?'.
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return shown;
}

}  // namespace

// Decimal units, 1000 and not 1024: 1234567 becomes 1234.567 kB, which is 999.95 or more, so it
// becomes 1.234567 MB and prints as "1.2 MB". Counts under 1000 are shown exactly.
std::string SizeText(std::int64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr const char* Units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // 999.95 and more would show as "1000.0" of the smaller unit.
    while (value >= 999.95 && unit + 1 < std::size(Units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
    return text;
}

// The text before "://" is the proxy kind, http when there is none. Only socks4 and socks5, in any
// case, leave the name lookup to this end, so socks4a, socks5h and any other kind count as
// resolving. Shown comes from HostOf, which drops the scheme, the path and the credentials.
ProxyInUse ReadProxyInUse(std::string_view proxy) {
    proxy = platform::TrimAscii(proxy);
    const auto scheme = proxy.find("://");
    const std::string_view kind =
        scheme == std::string_view::npos ? "http" : proxy.substr(0, scheme);
    // A socks4 or socks5 proxy is handed an address that this end looked up.
    const bool resolves = !platform::EqualsIgnoreAsciiCase(kind, "socks4") &&
                          !platform::EqualsIgnoreAsciiCase(kind, "socks5");
    return {HostOf(proxy), resolves};
}

namespace {

// "The proxy proxy.example:3128", or "The proxy" when the client cannot say which.
std::string TheProxy(const ProxyInUse& proxy) {
    return proxy.Shown.empty() ? "The proxy" : "The proxy " + proxy.Shown;
}

}  // namespace

// A 407 counts as the proxy's only when a proxy is passed; otherwise it is a plain status that
// does not pass. The server's phrase wins, and the standard one fills in when the server sent none
// or only blanks: a 503 with no phrase gives "The server answered 503 Service Unavailable", which
// may pass.
TransferFailure StatusFailure(int status, std::string_view phrase,
                              std::optional<std::chrono::seconds> retryAfter,
                              const std::optional<ProxyInUse>& proxy) {
    if (status == 407 && proxy) {
        return {TheProxy(*proxy) + " asks for credentials"};
    }
    std::string shown = Printable(phrase);
    if (shown.empty()) {
        shown = StandardPhrase(status);
    }
    TransferFailure failure("The server answered " + std::to_string(status) +
                                (shown.empty() ? std::string() : " " + shown),
                            status == 408 || status == 429 || status == 500 || status == 502 ||
                                status == 503 || status == 504);
    // A wait the server asked for is dropped for a status that does not pass, so a 404 carrying
    // Retry-After sets no wait.
    failure.RetryAfter = failure.Passing ? retryAfter : std::nullopt;
    return failure;
}

TransferFailure RequestFailure(DWORD error, std::string_view host, std::string_view detail,
                               const std::optional<ProxyInUse>& proxy) {
    // The host appears as it was passed in, without going through Printable; only the detail is
    // filtered, up to 200 bytes, and only the certificate and default cases show it.
    const std::string where(host);
    const std::string because = detail.empty() ? std::string() : ": " + Printable(detail, 200);
    if (error == ERROR_INTERNET_PROXY_SERVER_UNREACHABLE) {
        // Blamed on the proxy even when no proxy was passed, which gives just "The proxy refused
        // the connection".
        return {TheProxy(proxy.value_or(ProxyInUse{})) + " refused the connection"};
    }
    // A name that a resolving proxy could not find is blamed on the proxy; behind a socks4 or
    // socks5 proxy this end did the lookup, so the name falls to the host case below.
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED && proxy && proxy->ResolvesNames) {
        return {TheProxy(*proxy) + " could not be found"};
    }
    // Of these errors only a timeout and a reset connection may pass; every other case is not
    // tried again.
    switch (error) {
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return {"The host \"" + where + "\" could not be found"};
        case ERROR_INTERNET_CANNOT_CONNECT:
            return {"The connection to " + where + " was refused"};
        case ERROR_INTERNET_TIMEOUT:
            return {"The connection to " + where + " timed out", true};
        case ERROR_INTERNET_SEC_CERT_ERRORS:
            return {"The certificate of " + where + " is not trusted" + because};
        case ERROR_HTTP_REDIRECT_FAILED:
            return {"Too many redirects from " + where};
        case ERROR_INTERNET_INVALID_URL:
            return {"The URL cannot be used: it names no host that can be reached"};
        case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
            return {"The URL cannot be used: only http and https links can be downloaded"};
        case ERROR_INTERNET_CONNECTION_RESET:
            return {"The connection to " + where + " closed before an answer came", true};
        // An answer that came and broke the rules of HTTP (a length that is no number,
        // say): the server sends the same next time, so it is not tried again.
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return {"The answer of " + where + " could not be read"};
        default:
            return {"The request to " + where + " failed" + because};
    }
}

TransferFailure CutShortFailure(DWORD error, std::int64_t received, std::int64_t total) {
    const std::string amount = SizeText(received) + (total >= 0 ? " of " + SizeText(total) : "");
    if (error == ERROR_INTERNET_TIMEOUT) {
        return {"The server went silent after " + amount, true};
    }
    return {"The connection closed after " + amount, true};
}

TransferFailure DiskFailure(const platform::DiskError& error, std::string_view folder) {
    // An empty folder is shown as ".", the current folder; a kind not listed adds the disk error's
    // own text.
    const std::string where(folder.empty() ? "." : folder);
    using Kind = platform::DiskError::Kind;
    switch (error.GetKind()) {
        case Kind::Full:
            return {"The disk is full: " + where};
        case Kind::ReadOnly:
            return {"The folder " + where + " is on a read-only disk"};
        case Kind::NoPermission:
            return {"No permission to write in " + where};
        case Kind::NotFound:
            return {"The folder " + where + " does not exist"};
        default:
            return {"The file could not be written in " + where + ": " + error.Text()};
    }
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
    value = platform::TrimAscii(value);
    if (value.empty()) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    // The count must take the whole value. from_chars accepts a leading '-' but no '+', so "-5"
    // gives null below, while "+5" goes on to the date parse.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc() && end == value.data() + value.size()) {
        return seconds >= 0 ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    }
    // Only an all-digit value that overflows int64 lands here; a '-' fails the digit check, so it
    // is tried as a date instead.
    if (error == std::errc::result_out_of_range &&
        value.find_first_not_of("0123456789") == std::string_view::npos) {
        return LongestWait;  // more than anyone waits
    }
    const auto at = ParseHttpDate(value);
    if (!at) {
        return std::nullopt;
    }
    // The time left is rounded up to whole seconds and floored at zero: a date 1.2 s ahead gives 2
    // s, and a past date gives 0.
    return std::max(std::chrono::seconds(0), std::chrono::ceil<std::chrono::seconds>(*at - now));
}

std::chrono::seconds RetryWait(int retry, std::optional<std::chrono::seconds> retryAfter) {
    if (retryAfter) {
        return std::min(*retryAfter, LongestWait);
    }
    // The retry count is clamped to 0..6 before the shift, so a first retry, or any count below
    // it, waits 1 s, the third waits 4 s, and the seventh or any later one gives 64 s, which the
    // cap brings down to 60.
    const int shift = std::clamp(retry - 1, 0, 6);
    return std::min(std::chrono::seconds(1 << shift), LongestWait);
}

std::string HostOf(std::string_view url) {
    url = platform::TrimAscii(url);
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    const auto end = url.find_first_of("/\\?#");
    if (end != std::string_view::npos) {
        url = url.substr(0, end);
    }
    // Credentials in a link are nobody's business on the screen.
    const auto at = url.rfind('@');
    if (at != std::string_view::npos) {
        url.remove_prefix(at + 1);
    }
    return Printable(url, 255);
}

std::string WithoutCredentials(std::string_view url) {
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    const auto at = url.substr(0, end).rfind('@');
    // An '@' found before "://" is not in the host part, so the URL is returned unchanged.
    if (at == std::string_view::npos || at < start) {
        return std::string(url);
    }
    return std::string(url.substr(0, start)) + std::string(url.substr(at + 1));
}
