#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which proxy, if any, one request goes through: the rules, apart from where the
// settings come from.

// The proxy of the requests to one server: none, or a URL that libcurl takes as it is
// ("http://user:pass@proxy:3128", "socks5h://host:1080").
struct ProxyChoice {
    std::string proxy;  // empty: straight to the server

    bool Direct() const { return proxy.empty(); }
};

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// What the environment chose for `url`, as libcurl reads it: no_proxy (or NO_PROXY)
// first, then <scheme>_proxy (https also HTTPS_PROXY; http only the lower-case name),
// then all_proxy or ALL_PROXY. Null when the environment names no proxy at all: then the
// desktop's settings hold.
std::optional<ProxyChoice> ProxyFromEnvironment(std::string_view url,
                                                const EnvironmentLookup& environment);

// Whether `host` (a name, an IPv4 address or an IPv6 address, brackets allowed) is one
// that a no_proxy list sends straight: "*"; a name or any name under it (".example.com"
// and "example.com" both take "www.example.com"); an address, or a CIDR block of them.
// Letter case does not count; entries part at commas and spaces.
bool NoProxyMatches(std::string_view host, std::string_view noProxy);

// The first of the desktop's answers, in order, that libcurl can use: "direct://" for
// none, or an http, https, socks4, socks4a, socks5 or socks5h proxy with a host. Others
// ("socks://", "ftp://", text that is no URL) are passed over; none usable is direct.
ProxyChoice FirstUsableProxy(const std::vector<std::string>& answers);

// A proxy as it may be shown: "scheme://host:port", with libcurl's port where none is
// named, and never the user name and password its URL may carry.
std::string ShownProxy(std::string_view proxy);

// The scheme, host and port of `url` in lower case, "https://example.com:443": where
// one answer of the desktop holds for every request.
std::string ProxyKeyOf(std::string_view url);
