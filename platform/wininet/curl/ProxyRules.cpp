#include "platform/wininet/curl/ProxyRules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/base/AsciiText.h"

namespace {

struct UrlParts {
    std::string scheme;  // lower case
    std::string_view userInfo;
    std::string_view host;  // brackets of an IPv6 address included
    std::string_view port;  // digits, may be empty
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), platform::AsciiLower);
    return lower;
}

std::optional<UrlParts> SplitUrl(std::string_view url) {
    url = platform::TrimAscii(url);
    const auto separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = Lower(url.substr(0, separator));
    std::string_view authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        parts.host = authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
    } else {
        parts.host = authority.substr(0, authority.find(':'));
        authority.remove_prefix(parts.host.size());
    }
    if (!authority.empty()) {
        if (authority.front() != ':') {
            return std::nullopt;
        }
        parts.port = authority.substr(1);
        if (!std::all_of(parts.port.begin(), parts.port.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
    }
    return parts;
}

std::string_view DefaultPort(std::string_view scheme) {
    return scheme == "https" ? "443" : "80";
}

// An address in network order, 4 or 16 bytes; 0 bytes for a name.
struct Address {
    std::array<unsigned char, 16> bytes{};
    int length = 0;
};

Address AddressOf(std::string_view text) {
    if (text.starts_with('[') && text.ends_with(']')) {
        text = text.substr(1, text.size() - 2);
    }
    Address address;
    const std::string terminated(text);
    if (inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) {
        address.length = 4;
    } else if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) {
        address.length = 16;
    }
    return address;
}

bool InBlock(const Address& host, std::string_view entry) {
    const auto slash = entry.find('/');
    const Address block = AddressOf(entry.substr(0, slash));
    if (block.length != host.length) {
        return false;
    }
    int bits = host.length * 8;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        if (error != std::errc() || end != digits.data() + digits.size() || bits < 0 ||
            bits > host.length * 8) {
            return false;
        }
    }
    const int whole = bits / 8;
    if (std::memcmp(host.bytes.data(), block.bytes.data(), whole) != 0) {
        return false;
    }
    const int rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (host.bytes[whole] & mask) == (block.bytes[whole] & mask);
}

bool NameMatches(std::string_view host, std::string_view entry) {
    while (entry.starts_with('.')) {
        entry.remove_prefix(1);
    }
    if (entry.ends_with('.')) {
        entry.remove_suffix(1);
    }
    if (entry.empty() || entry.size() > host.size()) {
        return false;
    }
    if (!platform::EqualsIgnoreAsciiCase(host.substr(host.size() - entry.size()), entry)) {
        return false;
    }
    return entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.';
}

const char* Variable(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value && *value ? value : nullptr;
}

}  // namespace

bool NoProxyMatches(std::string_view host, std::string_view noProxy) {
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    const Address address = AddressOf(host);
    while (!noProxy.empty()) {
        const auto end = noProxy.find_first_of(", \t");
        const std::string_view entry = noProxy.substr(0, end);
        noProxy.remove_prefix(end == std::string_view::npos ? noProxy.size() : end + 1);
        if (entry.empty()) {
            continue;
        }
        if (entry == "*") {
            return true;
        }
        if (address.length > 0 ? InBlock(address, entry) : NameMatches(host, entry)) {
            return true;
        }
    }
    return false;
}

std::optional<ProxyChoice> ProxyFromEnvironment(std::string_view url,
                                                const EnvironmentLookup& environment) {
    const auto parts = SplitUrl(url);
    if (!parts) {
        return std::nullopt;
    }
    const char* noProxy = Variable(environment, "no_proxy");
    if (!noProxy) {
        noProxy = Variable(environment, "NO_PROXY");
    }
    if (noProxy && NoProxyMatches(parts->host, noProxy)) {
        return ProxyChoice{};
    }
    static constexpr const char* Named[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY"};
    if (std::none_of(std::begin(Named), std::end(Named),
                     [&](const char* name) { return Variable(environment, name); })) {
        return std::nullopt;
    }
    // Only the lower-case http_proxy: a CGI program gets HTTP_PROXY from a request header.
    const char* proxy = nullptr;
    if (parts->scheme == "http") {
        proxy = Variable(environment, "http_proxy");
    } else if (parts->scheme == "https") {
        proxy = Variable(environment, "https_proxy");
        if (!proxy) {
            proxy = Variable(environment, "HTTPS_PROXY");
        }
    }
    if (!proxy) {
        proxy = Variable(environment, "all_proxy");
    }
    if (!proxy) {
        proxy = Variable(environment, "ALL_PROXY");
    }
    return ProxyChoice{proxy ? proxy : ""};
}

ProxyChoice FirstUsableProxy(const std::vector<std::string>& answers) {
    static constexpr std::string_view Usable[] = {"http",    "https",  "socks4",
                                                  "socks4a", "socks5", "socks5h"};
    for (const std::string& answer : answers) {
        const auto parts = SplitUrl(answer);
        if (!parts) {
            continue;
        }
        if (parts->scheme == "direct") {
            return {};
        }
        if (!parts->host.empty() &&
            std::find(std::begin(Usable), std::end(Usable), parts->scheme) != std::end(Usable)) {
            return {std::string(platform::TrimAscii(answer))};
        }
    }
    return {};
}

std::string ShownProxy(std::string_view proxy) {
    // libcurl reads a proxy without a scheme as an http one.
    const std::string withScheme = proxy.find("://") == std::string_view::npos
                                       ? "http://" + std::string(proxy)
                                       : std::string(proxy);
    const auto parts = SplitUrl(withScheme);
    if (!parts || parts->host.empty()) {
        return {};
    }
    const std::string_view port =
        !parts->port.empty() ? parts->port : (parts->scheme == "https" ? "443" : "1080");
    return parts->scheme + "://" + Lower(parts->host) + ":" + std::string(port);
}

std::string ProxyKeyOf(std::string_view url) {
    const auto parts = SplitUrl(url);
    if (!parts) {
        return {};
    }
    const std::string_view port = parts->port.empty() ? DefaultPort(parts->scheme) : parts->port;
    return parts->scheme + "://" + Lower(parts->host) + ":" + std::string(port);
}
