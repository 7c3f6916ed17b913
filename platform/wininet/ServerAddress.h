#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a connection goes, read from the server name given to InternetConnectA:
// an optional "http://" or "https://" (any letter case), a host (an IPv6 address in
// brackets), an optional ":port" and an optional path prefix.
struct ServerAddress {
    bool tls = false;
    std::string host;  // as written, brackets of an IPv6 address included
    std::uint16_t port = 0;
    std::string pathPrefix;  // without its leading "/"; may be empty

    // Null for another scheme, an empty or malformed host, or a bad port. A port in
    // the name wins over `defaultPort`; TLS without a named port uses 443.
    static std::optional<ServerAddress> Parse(std::string_view serverName,
                                              std::uint16_t defaultPort);

    // The request target for `objectName`: the path prefix, "/", the object name. A
    // "#" and what follows are left out; bytes that may not stand in a request target
    // (controls, space, bytes from 0x80) are percent-encoded.
    std::string RequestTarget(std::string_view objectName) const;

    // The full URL of `objectName` on this server, for the HTTP library.
    std::string Url(std::string_view objectName) const;
};
