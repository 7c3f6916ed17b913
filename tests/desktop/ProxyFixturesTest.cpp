// The tests' own proxy and the desktop portal's proxy resolver of the tests' own, which
// the proxy tests of the transfer code stand on: each must behave as the real one does.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/DesktopSessionTest.h"
#include "tests/support/PythonServer.h"
#include "tests/support/TestProxy.h"
#include "tests/support/TestServer.h"

namespace {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;         // of the answer to the request itself
    long connectStatus = 0;  // of the proxy's answer to CONNECT
    std::string headers;     // every head received, the proxy's to CONNECT too
    std::string body;
};

struct FetchOptions {
    bool tunnel = false;
    std::string proxyCredentials{};  // "user:pass", sent as Basic; empty: none
    std::vector<std::string> headers{};
    std::string trustedCertificate{};  // a PEM file that https:// is verified against
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A GET of `url` by libcurl through the proxy at `proxy`, as the transfer code makes it.
Fetched Fetch(const std::string& url, const std::string& proxy, const FetchOptions& options) {
    Fetched fetched;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    curl_slist* list = nullptr;
    for (const std::string& header : options.headers) {
        list = curl_slist_append(list, header.c_str());
    }
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list,
                                                                              &curl_slist_free_all);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "");  // whatever no_proxy says
    curl_easy_setopt(easy.get(), CURLOPT_HTTPPROXYTUNNEL, options.tunnel ? 1L : 0L);
    if (!options.proxyCredentials.empty()) {
        curl_easy_setopt(easy.get(), CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy.get(), CURLOPT_PROXYUSERPWD, options.proxyCredentials.c_str());
    }
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    if (!options.trustedCertificate.empty()) {
        curl_easy_setopt(easy.get(), CURLOPT_CAINFO, options.trustedCertificate.c_str());
    }
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &fetched.headers);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &fetched.body);
    fetched.code = curl_easy_perform(easy.get());
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &fetched.connectStatus);
    return fetched;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool HasLine(const std::string& head, const std::string& line) {
    return Lower(head).find("\r\n" + Lower(line) + "\r\n") != std::string::npos;
}

bool HasHeader(const std::string& head, const std::string& name) {
    return Lower(head).find("\r\n" + Lower(name) + ":") != std::string::npos;
}

// Where the body first differs from the pattern the test server sends; npos when nowhere.
std::size_t FirstDifference(const std::string& body, std::uint64_t size) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != TestServer::PatternByte(i)) {
            return i;
        }
    }
    return body.size() == size ? std::string::npos : body.size();
}

// A port where nothing listens: the test server's, once it is gone.
std::uint16_t ClosedPort() {
    TestServer gone;
    return gone.Port();
}

constexpr char kVia[] = "Via: 1.1 zelk-test-proxy";

using TestProxyTest = DesktopSessionTest;  // on an empty PATH, as the proxy tests run

TEST_F(TestProxyTest, ForwardsInOriginFormAndTunnelsEveryBodyByteForByte) {
    TestServer server;
    const struct {
        const char* path;
        std::uint64_t size;
        TestServer::Script script;
    } answers[] = {
        {"/length",
         24 * 1024 * 1024 + 7,
         {TestServer::Send(TestServer::Response(200, {"Content-Length: 25165831"})),
          TestServer::SendPattern(24 * 1024 * 1024 + 7)}},
        {"/chunked",
         1024 * 1024 + 5,
         {TestServer::Send(TestServer::Response(200, {"Transfer-Encoding: chunked"})),
          TestServer::SendChunked(1024 * 1024 + 5)}},
        {"/until-close",
         300 * 1024,
         {TestServer::Send(TestServer::Response(200, {})), TestServer::SendPattern(300 * 1024),
          TestServer::Close()}},
    };
    for (const auto& answer : answers) {
        server.Route(answer.path, answer.script);
    }
    TestProxy proxy;
    ASSERT_NE(proxy.Port(), 0);
    const FetchOptions plainOptions = {.headers = {"Connection: keep-alive, X-Hop", "X-Hop: 1",
                                                   "Keep-Alive: timeout=5", "TE: trailers",
                                                   "Upgrade: h2c", "X-End-To-End: kept"}};
    const FetchOptions tunnelOptions = [&] {
        FetchOptions options = plainOptions;
        options.tunnel = true;
        return options;
    }();

    std::vector<TestProxy::Entry> expected;
    for (const auto& answer : answers) {
        for (const FetchOptions* options : {&plainOptions, &tunnelOptions}) {
            SCOPED_TRACE(std::string(answer.path) + (options->tunnel ? " tunnelled" : " plain"));
            const std::size_t before = server.Requests().size();
            const Fetched fetched = Fetch(server.Url(answer.path), proxy.Url(), *options);
            ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
            EXPECT_EQ(fetched.status, 200);
            EXPECT_EQ(FirstDifference(fetched.body, answer.size), std::string::npos);
            // The proxy's mark is on what it forwarded, and not on what it only tunnelled.
            EXPECT_EQ(HasLine(fetched.headers, kVia), !options->tunnel);

            const std::vector<std::string> requests = server.Requests();
            ASSERT_EQ(requests.size(), before + 1);
            const std::string& head = requests.back();
            EXPECT_EQ(head.rfind(std::string("GET ") + answer.path + " HTTP/1.1\r\n", 0), 0u)
                << head;
            EXPECT_TRUE(HasLine(head, "Host: " + server.HostAndPort())) << head;
            EXPECT_TRUE(HasLine(head, "X-End-To-End: kept")) << head;
            EXPECT_EQ(HasLine(head, kVia), !options->tunnel) << head;
            // The headers for the next hop alone stop at the proxy; a tunnel passes them.
            for (const char* hop : {"X-Hop", "Keep-Alive", "TE", "Upgrade"}) {
                EXPECT_EQ(HasHeader(head, hop), options->tunnel) << hop << " in " << head;
            }
            EXPECT_FALSE(HasHeader(head, "Proxy-Connection")) << head;
            if (options->tunnel) {
                expected.push_back(
                    {"CONNECT", server.HostAndPort(), server.HostAndPort(), true, {}, 200});
            } else {
                expected.push_back(
                    {"GET", server.Url(answer.path), server.HostAndPort(), true, {}, 200});
            }
        }
    }

    const std::vector<TestProxy::Entry> log = proxy.Log();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, expected[i].method);
        EXPECT_EQ(log[i].target, expected[i].target);
        EXPECT_EQ(log[i].host, expected[i].host);
        EXPECT_TRUE(log[i].authorized);
        EXPECT_EQ(log[i].proxyAuthorization, std::nullopt);
        EXPECT_EQ(log[i].status, 200);
    }
}

// On the machine's PATH, for openssl and Python's https server.
TEST(TestProxyTlsTest, TunnelsHttpsWithTheServersOwnCertificate) {
    TempDir dir;
    std::string body(3 * 1024 * 1024 + 1, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = TestServer::PatternByte(i);
    }
    WriteWholeFile(dir / "file.bin", body);
    const auto [certificate, key] = PythonServer::SelfSignedCertificate(dir.Path().string());
    ASSERT_FALSE(certificate.empty());
    PythonServer server(PythonServer::HttpsServer(certificate, key, dir.Path().string()));
    ASSERT_GT(server.Port(), 0);
    TestProxy proxy({.credentials = "ann:s3cret"});
    ASSERT_NE(proxy.Port(), 0);

    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.Port());
    const Fetched fetched = Fetch(
        "https://" + hostAndPort + "/file.bin", proxy.Url(),
        {.tunnel = true, .proxyCredentials = "ann:s3cret", .trustedCertificate = certificate});
    ASSERT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    EXPECT_EQ(fetched.connectStatus, 200);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_TRUE(fetched.body == body) << fetched.body.size() << " bytes";
    const std::vector<TestProxy::Entry> log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "CONNECT");
    EXPECT_EQ(log[0].host, hostAndPort);
    EXPECT_TRUE(log[0].authorized);
}

TEST_F(TestProxyTest, AsksForCredentialsRefusesTunnelsAndTellsAnUnreachableServer) {
    TestServer server;
    server.Route("/file", TestServer::Ok("through"));
    const std::uint16_t closed = ClosedPort();
    const std::string right = "Basic YW5uOnMzY3JldA==";  // ann:s3cret
    const std::string wrong = "Basic YW5uOndyb25n";      // ann:wrong
    const struct {
        const char* name;
        TestProxy::Options options;
        bool tunnel;
        std::string credentials;  // that the client sends
        bool reachable;
        int status;  // that the proxy answers the client
        bool authorized;
        std::optional<std::string> proxyAuthorization;
    } cases[] = {
        {"none asked", {}, false, "", true, 200, true, {}},
        {"none asked, some sent", {}, true, "ann:s3cret", true, 200, true, right},
        {"none sent", {.credentials = "ann:s3cret"}, false, "", true, 407, false, {}},
        {"none sent, tunnel", {.credentials = "ann:s3cret"}, true, "", true, 407, false, {}},
        {"wrong ones", {.credentials = "ann:s3cret"}, false, "ann:wrong", true, 407, false, wrong},
        {"wrong ones, tunnel",
         {.credentials = "ann:s3cret"},
         true,
         "ann:wrong",
         true,
         407,
         false,
         wrong},
        {"right ones", {.credentials = "ann:s3cret"}, false, "ann:s3cret", true, 200, true, right},
        {"right ones, tunnel",
         {.credentials = "ann:s3cret"},
         true,
         "ann:s3cret",
         true,
         200,
         true,
         right},
        {"tunnels refused", {.refuseConnect = true}, true, "", true, 403, true, {}},
        {"tunnels refused, plain passes", {.refuseConnect = true}, false, "", true, 200, true, {}},
        {"unreachable", {}, false, "", false, 502, true, {}},
        {"unreachable, tunnel", {}, true, "", false, 502, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProxy proxy(c.options);
        ASSERT_NE(proxy.Port(), 0);
        const std::string hostAndPort =
            c.reachable ? server.HostAndPort() : "127.0.0.1:" + std::to_string(closed);
        const std::string url = "http://" + hostAndPort + "/file";
        const std::size_t before = server.Requests().size();
        const Fetched fetched =
            Fetch(url, proxy.Url(), {.tunnel = c.tunnel, .proxyCredentials = c.credentials});

        EXPECT_EQ(c.tunnel ? fetched.connectStatus : fetched.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
            EXPECT_EQ(fetched.body, "through");
        } else {
            // A refusal is a whole answer with a body that says why.
            EXPECT_TRUE(HasHeader(fetched.headers, "Content-Length")) << fetched.headers;
            if (!c.tunnel) {
                EXPECT_NE(fetched.body.find(std::to_string(c.status)), std::string::npos)
                    << fetched.body;
            }
        }
        EXPECT_EQ(HasLine(fetched.headers, "Proxy-Authenticate: Basic realm=\"zelk\""),
                  c.status == 407)
            << fetched.headers;
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + (c.status == 200 ? 1 : 0));
        if (c.status == 200) {
            // The proxy's credentials are for the proxy alone.
            EXPECT_FALSE(HasHeader(requests.back(), "Proxy-Authorization")) << requests.back();
        }

        const std::vector<TestProxy::Entry> log = proxy.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, c.tunnel ? "CONNECT" : "GET");
        EXPECT_EQ(log[0].target, c.tunnel ? hostAndPort : url);
        EXPECT_EQ(log[0].host, hostAndPort);
        EXPECT_EQ(log[0].authorized, c.authorized);
        EXPECT_EQ(log[0].proxyAuthorization, c.proxyAuthorization);
        EXPECT_EQ(log[0].status, c.status);
    }
}

// What the proxy answers to `request` sent as it is, to the end of the connection.
std::string Exchange(int port, const std::string& request) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(socket);
    return answer;
}

TEST_F(TestProxyTest, AnswersWhatIsNoProxyRequestWithBadRequest) {
    TestProxy proxy;
    ASSERT_NE(proxy.Port(), 0);
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"no request line", "garbage\r\n\r\n"},
        {"origin form", "GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"not http", "GET ftp://127.0.0.1/file HTTP/1.1\r\n\r\n"},
        {"a tunnel without a port", "CONNECT 127.0.0.1 HTTP/1.1\r\n\r\n"},
        {"a header line without a colon", "GET http://127.0.0.1/ HTTP/1.1\r\nHost\r\n\r\n"},
        {"a head past the limit",
         "GET http://127.0.0.1/ HTTP/1.1\r\nX-Long: " + std::string(100 * 1024, 'x') + "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(proxy.Port(), c.request).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    }
    const std::vector<TestProxy::Entry> log = proxy.Log();
    ASSERT_EQ(log.size(), std::size(cases));
    for (const TestProxy::Entry& entry : log) {
        EXPECT_EQ(entry.status, 400);
    }
}

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kResolver[] = "org.freedesktop.portal.ProxyResolver";

// The portal's resolver on the desktop's bus, as the transfer code calls it.
class Resolver {
public:
    explicit Resolver(const DesktopServices& desktop)
        : name_(QStringLiteral("proxy-resolver-test-%1").arg(count_++)),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(desktop.Address()), name_)) {}
    ~Resolver() { QDBusConnection::disconnectFromBus(name_); }

    // The proxies for `uri`; nullopt when the call failed.
    std::optional<QStringList> Lookup(const QString& uri) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(kPortalName), QLatin1String(kPortalPath),
                                           QLatin1String(kResolver), QStringLiteral("Lookup"));
        call.setArguments({uri});
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            return std::nullopt;
        }
        return reply.arguments().constFirst().toStringList();
    }

    QVariant Version() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kPortalName), QLatin1String(kPortalPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call.setArguments({QLatin1String(kResolver), QStringLiteral("version")});
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
        return reply.arguments().isEmpty()
                   ? QVariant()
                   : reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

private:
    static inline int count_ = 0;
    QString name_;
    QDBusConnection bus_;
};

TEST(ProxyResolverFixtureTest, AnswersByTheLongestMatchingPrefixAndRecordsEachLookup) {
    const struct {
        const char* name;
        std::string answers;
        std::vector<std::pair<QString, QStringList>> lookups;
    } cases[] = {
        {"with a default",
         R"({"*": ["http://fallback:3128"],
             "http://a.example:8080": ["http://ann:s3cret@127.0.0.1:3128"],
             "http://a.example": ["socks5://socks:1080"],
             "https://": ["http://tls:3128", "direct://"],
             "https://b.example:443": ["direct://"]})",
         {
             {"http://a.example:8080/file.bin", {"http://ann:s3cret@127.0.0.1:3128"}},
             {"http://a.example:80808/file.bin", {"socks5://socks:1080"}},
             {"http://a.example/file.bin", {"socks5://socks:1080"}},
             {"http://a.example.org/file.bin", {"http://fallback:3128"}},
             {"https://b.example:443/file.bin", {"direct://"}},
             {"https://c.example/file.bin", {"http://tls:3128", "direct://"}},
             {"ftp://a.example/file.bin", {"http://fallback:3128"}},
         }},
        {"without one",
         R"({"http://a.example:8080": ["http://proxy:3128"]})",
         {
             {"http://a.example:8080/", {"http://proxy:3128"}},
             {"http://a.example:8081/", {"direct://"}},
             {"http://b.example/", {"direct://"}},
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopServices desktop({.proxyResolver = c.answers});
        ASSERT_FALSE(desktop.Address().empty());
        Resolver resolver(desktop);
        EXPECT_EQ(resolver.Version(), QVariant(1u));
        for (const auto& [uri, proxies] : c.lookups) {
            EXPECT_EQ(resolver.Lookup(uri), proxies) << uri.toStdString();
        }
        const QJsonArray calls = desktop.Calls(QStringLiteral("Lookup"));
        ASSERT_EQ(calls.size(), static_cast<qsizetype>(c.lookups.size()));
        for (qsizetype i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].toObject().value("uri").toString(), c.lookups[i].first);
        }
    }
}

TEST(ProxyResolverFixtureTest, APortalOffersNoResolverUnlessAskedAndSharesItsName) {
    {
        DesktopServices desktop({.portal = true});
        Resolver resolver(desktop);
        EXPECT_EQ(resolver.Lookup(QStringLiteral("http://a.example/")), std::nullopt);
    }
    // With the other portal interfaces on the same object, under the one name.
    DesktopServices desktop(
        {.portal = true, .fileChooser = 4, .proxyResolver = R"({"*": ["http://p:1"]})"});
    ASSERT_FALSE(desktop.Address().empty());
    Resolver resolver(desktop);
    EXPECT_EQ(resolver.Lookup(QStringLiteral("http://a.example/")),
              QStringList{QStringLiteral("http://p:1")});
}

}  // namespace
