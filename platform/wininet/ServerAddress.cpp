/*
 * Splits an InternetConnectA server name into scheme, host, port and path prefix, and builds
 * request targets and URLs from the result. Parse gives null at the first part it rejects.
 * RequestTarget and Url only read the fields it filled.
 */
#include "platform/wininet/ServerAddress.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/base/AsciiText.h"

namespace {

// Host names as users type them, internationalised ones included; nothing that would
// change how the URL around the host is read (user info, path, query, spaces).
bool IsHostNameByte(unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~' || c >= 0x80;
}

bool IsIPv6Byte(unsigned char c) {
    return std::isxdigit(c) || c == ':' || c == '.';
}

// Accepts 1 to 65535 written as plain digits only: "8080" parses, while "", "0", "80a" and "70000"
// give null.
std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<ServerAddress> ServerAddress::Parse(std::string_view serverName,
                                                  std::uint16_t defaultPort) {
    ServerAddress address;
    if (platform::StartsWithIgnoreAsciiCase(serverName, "https://")) {
        address.tls = true;
        serverName.remove_prefix(8);
    } else if (platform::StartsWithIgnoreAsciiCase(serverName, "http://")) {
        serverName.remove_prefix(7);
    } else if (serverName.find("://") != std::string_view::npos) {
        return std::nullopt;
    }

    const auto slash = serverName.find('/');
    std::string_view authority = serverName.substr(0, slash);
    if (slash != std::string_view::npos) {
        // The authority ends at the first slash, so "example.org/api/v1" gives the prefix
        // "api/v1".
        address.pathPrefix = serverName.substr(slash + 1);
    }

    std::string_view host;
    std::string_view afterHost;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        afterHost = authority.substr(close + 1);
        // The brackets stay in host. "[]" and bracketed bytes other than hex digits, colons and
        // dots are refused, and anything after "]" must be a port.
        if (host.size() <= 2 || !std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
                return IsIPv6Byte(static_cast<unsigned char>(c));
            })) {
            return std::nullopt;
        }
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        afterHost = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        if (host.empty() || !std::ranges::all_of(host, [](char c) {
                return IsHostNameByte(static_cast<unsigned char>(c));
            })) {
            return std::nullopt;
        }
    }
    address.host = host;

    if (afterHost.empty()) {
        address.port = address.tls ? 443 : (defaultPort ? defaultPort : 80);
    } else {
        if (afterHost.front() != ':') {
            return std::nullopt;
        }
        // "host:" arrives here with no digits and is refused.
        const auto port = ParsePort(afterHost.substr(1));
        if (!port) {
            return std::nullopt;
        }
        address.port = *port;
    }
    return address;
}

std::string ServerAddress::RequestTarget(std::string_view objectName) const {
    std::string raw = "/";
    if (!pathPrefix.empty()) {
        raw += pathPrefix;
        raw += '/';
    }
    raw += objectName;
    // When there is no '#', find gives npos, so min keeps the whole string.
    raw.resize(std::min(raw.size(), raw.find('#')));

    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" itself is not encoded, so a name already percent-encoded passes unchanged, while "a
        // b" becomes "a%20b".
        if (byte <= 0x20 || byte >= 0x7F) {
            target += '%';
            target += Hex[byte >> 4];
            target += Hex[byte & 0xF];
        } else {
            target += c;
        }
    }
    return target;
}

std::string ServerAddress::Url(std::string_view objectName) const {
    return (tls ? "https://" : "http://") + host + ":" + std::to_string(port) +
           RequestTarget(objectName);
}
