// Which proxy a request goes through: the environment's rules as libcurl reads them,
// the desktop's answers, and how a proxy may be shown.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/wininet/curl/ProxyRules.h"

namespace {

EnvironmentLookup EnvironmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

}  // namespace

TEST(ProxyRules, NoProxyListsMatchAsLibcurlReadsThem) {
    struct Case {
        const char* host;
        const char* list;
        bool matches;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"WWW.Example.COM", "example.com", true},
        {"example.com.", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"example.org", "localhost, example.com , intranet", false},
        {"intranet", "localhost, example.com , intranet", true},
        {"intranet", "localhost example.com intranet", true},
        {"anything", "*", true},
        {"anything", "", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.5", "127.0.0.0/8", true},
        {"128.0.0.1", "127.0.0.0/8", false},
        {"10.1.2.3", "10.0.0.0/33", false},
        {"10.1.2.3", "10.1.2.3/32", true},
        {"[::1]", "::1", true},
        {"[fd00::1]", "fd00::/8", true},
        {"[fe80::1]", "fd00::/8", false},
        {"127.0.0.1", "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in \"" + c.list + "\"");
        EXPECT_EQ(NoProxyMatches(c.host, c.list), c.matches);
    }
}

TEST(ProxyRules, TheEnvironmentChoosesOnlyWhereItNamesAProxy) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        const char* url;
        std::optional<std::string> proxy;  // null: the environment leaves it to the desktop
    };
    const Case cases[] = {
        {"nothing set", {}, "http://example.com/f", std::nullopt},
        {"empty values count as unset", {{"http_proxy", ""}}, "http://example.com/f", std::nullopt},
        {"http", {{"http_proxy", "http://p:3128"}}, "http://example.com/f", "http://p:3128"},
        {"only the lower-case name for http",
         {{"HTTP_PROXY", "http://p:3128"}},
         "http://example.com/f",
         std::nullopt},
        {"https, lower case first",
         {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}},
         "https://example.com/f",
         "http://a:1"},
        {"https, upper case",
         {{"HTTPS_PROXY", "http://b:2"}},
         "https://example.com/f",
         "http://b:2"},
        {"a proxy for the other scheme only: straight",
         {{"http_proxy", "http://p:3128"}},
         "https://example.com/f",
         ""},
        {"all_proxy for any scheme",
         {{"ALL_PROXY", "socks5h://s:1080"}},
         "https://x.org/",
         "socks5h://s:1080"},
        {"no_proxy sends a host straight",
         {{"http_proxy", "http://p:3128"}, {"no_proxy", ".example.com"}},
         "http://www.example.com:8080/f",
         ""},
        {"no_proxy alone still sends its hosts straight",
         {{"NO_PROXY", "127.0.0.1"}},
         "http://127.0.0.1:80/",
         ""},
        {"no_proxy alone leaves the others to the desktop",
         {{"NO_PROXY", "127.0.0.1"}},
         "http://example.com/",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chosen = ProxyFromEnvironment(c.url, EnvironmentOf(c.variables));
        ASSERT_EQ(chosen.has_value(), c.proxy.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->proxy, *c.proxy);
        }
    }
}

TEST(ProxyRules, TheFirstAnswerThatLibcurlCanUseIsTaken) {
    struct Case {
        std::vector<std::string> answers;
        const char* proxy;
    };
    const Case cases[] = {
        {{"direct://"}, ""},
        {{}, ""},
        {{"http://proxy:3128", "direct://"}, "http://proxy:3128"},
        {{"direct://", "http://proxy:3128"}, ""},
        {{"socks://s:1080", "socks5://s:1080", "socks4a://s:1080"}, "socks5://s:1080"},
        {{"ftp://f:21", "gopher://g", "HTTPS://secure:443"}, "HTTPS://secure:443"},
        {{"not a url", "http://", "http://user:pw@p:8080"}, "http://user:pw@p:8080"},
        {{"socks4://a:1", "socks5h://b:2"}, "socks4://a:1"},
        {{"ftp://only:21"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answers));
        EXPECT_EQ(FirstUsableProxy(c.answers).proxy, c.proxy);
    }
}

TEST(ProxyRules, AProxyIsShownWithoutItsCredentials) {
    EXPECT_EQ(ShownProxy("http://user:secret@Proxy.Example:3128"), "http://proxy.example:3128");
    EXPECT_EQ(ShownProxy("http://us%40er:p%3Ass@proxy:3128/"), "http://proxy:3128");
    EXPECT_EQ(ShownProxy("proxy.example:8080"), "http://proxy.example:8080");
    EXPECT_EQ(ShownProxy("socks5h://s"), "socks5h://s:1080");
    EXPECT_EQ(ShownProxy("https://p"), "https://p:443");
    EXPECT_EQ(ShownProxy("http://[::1]:3128"), "http://[::1]:3128");
    EXPECT_EQ(ShownProxy("http://:3128"), "");

    EXPECT_EQ(ProxyKeyOf("HTTPS://Example.COM/a/b?c"), "https://example.com:443");
    EXPECT_EQ(ProxyKeyOf("http://example.com:8080/"), "http://example.com:8080");
    EXPECT_EQ(ProxyKeyOf("http://u:p@[::1]/"), "http://[::1]:80");
}
