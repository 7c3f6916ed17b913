#include <gtest/gtest.h>

#include "platform/wininet/ServerAddress.h"

TEST(ServerAddress, ReadsSchemeHostPortAndPathPrefix) {
    struct Case {
        const char* serverName;
        bool tls;
        const char* host;
        int port;
        const char* pathPrefix;
    };
    const Case cases[] = {
        {"host", false, "host", 80, ""},
        {"HOST", false, "HOST", 80, ""},
        {"host:8080", false, "host", 8080, ""},
        {"host/dir/sub", false, "host", 80, "dir/sub"},
        {"http://host", false, "host", 80, ""},
        {"HtTp://host:81/a", false, "host", 81, "a"},
        {"https://host", true, "host", 443, ""},
        {"HTTPS://host:8443/x", true, "host", 8443, "x"},
        {"[::1]", false, "[::1]", 80, ""},
        {"[::1]:9000/p", false, "[::1]", 9000, "p"},
        {"127.0.0.1:65535", false, "127.0.0.1", 65535, ""},
        {"b\xc3\xbc"
         "cher.example",
         false,
         "b\xc3\xbc"
         "cher.example",
         80, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverName);
        const auto address = ServerAddress::Parse(c.serverName, 80);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->tls, c.tls);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->pathPrefix, c.pathPrefix);
    }
}

TEST(ServerAddress, RefusesOtherSchemesAndMalformedHosts) {
    const char* refused[] = {
        "",          "ftp://host",   "file://x", "http:/", "http://", "host:",
        "host:0",    "host:65536",   "host:8x",  "[::1",   "[]",      "[zz::1]",
        "user@host", "user:pw@host", "ho st",    "host?q", ":80",     "https://:443",
    };
    for (const char* serverName : refused) {
        SCOPED_TRACE(serverName);
        EXPECT_FALSE(ServerAddress::Parse(serverName, 80).has_value());
    }
}

TEST(ServerAddress, BuildsRequestTargetsThatStayRequestTargets) {
    struct Case {
        const char* pathPrefix;
        const char* objectName;
        const char* target;
    };
    const Case cases[] = {
        {"", "file.zip", "/file.zip"},
        {"dir/sub", "file.zip", "/dir/sub/file.zip"},
        {"", "", "/"},
        {"", "get.cgi?a=1", "/get.cgi?a=1"},
        {"", "my file.zip", "/my%20file.zip"},
        {"", "caf\xc3\xa9.txt", "/caf%C3%A9.txt"},
        {"", "a\tb\x7f", "/a%09b%7F"},
        {"", "page.html#part", "/page.html"},
        {"a#b", "c", "/a"},
        {"", "already%20encoded", "/already%20encoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        ServerAddress address;
        address.host = "h";
        address.port = 80;
        address.pathPrefix = c.pathPrefix;
        EXPECT_EQ(address.RequestTarget(c.objectName), c.target);
    }
}

TEST(ServerAddress, UrlNamesSchemeHostAndPortExplicitly) {
    EXPECT_EQ(ServerAddress::Parse("https://h/d", 80)->Url("f"), "https://h:443/d/f");
    EXPECT_EQ(ServerAddress::Parse("[::1]:81", 80)->Url("f"), "http://[::1]:81/f");
}
