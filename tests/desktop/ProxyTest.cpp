// Downloads through the proxy that the desktop names: the portal's resolver on a bus of
// the test's own, a proxy of the test's own, and real servers behind it. The
// environment's proxy variables are cleared for each case unless it sets them.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/wininet/TransferSettings.h"
#include "tests/desktop/DesktopServices.h"
#include "tests/support/Download.h"
#include "tests/support/NginxServer.h"
#include "tests/support/PythonServer.h"
#include "tests/support/RandomBytes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestProxy.h"
#include "tests/support/TestSockets.h"

namespace {

constexpr std::int64_t MiB = 1 << 20;

// The resolver's answers: every URL gets these proxies.
std::string AnswerForAll(const std::vector<std::string>& proxies) {
    QJsonArray list;
    for (const std::string& proxy : proxies) {
        list.append(QString::fromStdString(proxy));
    }
    return QJsonDocument(QJsonObject{{"*", list}}).toJson(QJsonDocument::Compact).toStdString();
}

const DownloadOptions Options{.waitForWorkers = true};

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
    std::uint16_t port = 0;
    testsockets::Close(testsockets::ListenOnLoopback(port));
    return port;
}

class DesktopProxy : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "HTTP_PROXY"}) {
            environment_.Unset(name);
        }
        WriteWholeFile(served_ / "file.bin", body_);
    }

    // A desktop whose portal answers every URL with `proxies`.
    void ServeDesktop(const std::vector<std::string>& proxies) {
        DesktopServices::Offer offer;
        offer.proxyResolver = AnswerForAll(proxies);
        services_ = std::make_unique<DesktopServices>(offer);
        ASSERT_FALSE(services_->Address().empty());
        environment_.Set("DBUS_SESSION_BUS_ADDRESS", services_->Address());
    }

    int Lookups() { return services_ ? static_cast<int>(services_->Calls("Lookup").size()) : 0; }

    DownloadOutcome DownloadFrom(const std::string& url) {
        return Download(url, dir_.Path(), Options);
    }

    void ExpectWholeFile(const DownloadOutcome& outcome, const std::string& body) {
        EXPECT_EQ(outcome.endings,
                  std::vector<std::string>{"copied " + std::to_string(body.size())})
            << outcome.errorReason;
        EXPECT_TRUE(ReadWholeFile(dir_ / "file.bin") == body) << "the file differs";
    }

    ScopedEnvironment environment_;
    const std::string body_ = RandomBytes(300'000, 7);
    TempDir served_;
    TempDir dir_;
    std::unique_ptr<DesktopServices> services_;
};

}  // namespace

TEST_F(DesktopProxy, HttpGoesThroughTheProxyThatThePortalNames) {
    NginxServer origin(served_.Path().string());
    ASSERT_TRUE(origin.Running());
    TestProxy proxy;
    ASSERT_GT(proxy.Port(), 0);
    ServeDesktop({"socks://127.0.0.1:1", proxy.Url(), "direct://"});

    const std::string url = origin.Url("/file.bin");
    ExpectWholeFile(DownloadFrom(url), body_);

    const auto log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, url);
    EXPECT_EQ(Lookups(), 1);
}

TEST_F(DesktopProxy, HttpsGoesThroughATunnelOfTheProxy) {
    const auto [certificate, key] = PythonServer::SelfSignedCertificate(served_.Path().string());
    ASSERT_FALSE(certificate.empty());
    PythonServer origin(PythonServer::HttpsServer(certificate, key, served_.Path().string()));
    ASSERT_GT(origin.Port(), 0);
    ASSERT_TRUE(TrustExtraCertificates(certificate));
    TestProxy proxy;
    ServeDesktop({proxy.Url()});

    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    ExpectWholeFile(DownloadFrom("https://" + host + "/file.bin"), body_);
    EXPECT_TRUE(TrustExtraCertificates(""));

    const auto log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "CONNECT");
    EXPECT_EQ(log[0].host, host);
}

// Several connections of one download go through the one proxy, asked for once.
TEST_F(DesktopProxy, TheConnectionsOfADownloadAskOnce) {
    const std::string big = RandomBytes(24 * MiB, 3);
    WriteWholeFile(served_ / "file.bin", big);
    NginxServer origin(served_.Path().string(), 3 * MiB);  // one connection alone is slow
    TestProxy proxy;
    ServeDesktop({proxy.Url()});

    ExpectWholeFile(DownloadFrom(origin.Url("/file.bin")), big);

    EXPECT_GT(proxy.Log().size(), 1u);
    EXPECT_EQ(origin.Requests().size(), proxy.Log().size());
    EXPECT_EQ(Lookups(), 1);
}

TEST_F(DesktopProxy, DirectMeansStraightAndTheEnvironmentWins) {
    NginxServer origin(served_.Path().string());
    TestProxy desktops;
    TestProxy environments;
    const std::string url = origin.Url("/file.bin");
    struct Case {
        const char* what;
        std::vector<std::string> portal;
        const char* variable;  // set to the environment's proxy, or "no_proxy" to 127.0.0.1
        std::size_t throughDesktops, throughEnvironments;
        int lookups;
    };
    const Case cases[] = {
        {"direct://", {"direct://"}, nullptr, 0, 0, 1},
        {"http_proxy over the portal", {desktops.Url()}, "http_proxy", 0, 1, 0},
        {"no_proxy over the portal", {desktops.Url()}, "no_proxy", 0, 0, 0},
    };
    std::size_t desktopsBefore = 0, environmentsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServeDesktop(c.portal);
        ScopedEnvironment variable;
        if (c.variable) {
            variable.Set(c.variable,
                         std::string(c.variable) == "no_proxy" ? "127.0.0.1" : environments.Url());
        }
        ExpectWholeFile(DownloadFrom(url), body_);
        EXPECT_EQ(desktops.Log().size() - desktopsBefore, c.throughDesktops);
        EXPECT_EQ(environments.Log().size() - environmentsBefore, c.throughEnvironments);
        EXPECT_EQ(Lookups(), c.lookups);
        desktopsBefore = desktops.Log().size();
        environmentsBefore = environments.Log().size();
        std::filesystem::remove(dir_ / "file.bin");
    }
}

TEST_F(DesktopProxy, WithoutAPortalOrSettingsTheDownloadGoesStraight) {
    NginxServer origin(served_.Path().string());
    // A bus without a portal, then no bus at all.
    services_ = std::make_unique<DesktopServices>(DesktopServices::Offer{});
    environment_.Set("DBUS_SESSION_BUS_ADDRESS", services_->Address());
    ExpectWholeFile(DownloadFrom(origin.Url("/file.bin")), body_);
    std::filesystem::remove(dir_ / "file.bin");

    TempDir runtime;
    environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment_.Set("XDG_RUNTIME_DIR", runtime.Path().string());
    ExpectWholeFile(DownloadFrom(origin.Url("/file.bin")), body_);
}

TEST_F(DesktopProxy, CredentialsInTheProxysUrlAreSentAndNeverShown) {
    NginxServer origin(served_.Path().string());
    TestProxy proxy({.credentials = "zelk:s3cr3t"});
    const std::string withCredentials =
        "http://zelk:s3cr3t@127.0.0.1:" + std::to_string(proxy.Port());
    ServeDesktop({withCredentials});
    ExpectWholeFile(DownloadFrom(origin.Url("/file.bin")), body_);
    const auto log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].authorized);

    // The same credentials for a proxy that is not there: the reason names it bare.
    const int closed = ClosedPort();
    ServeDesktop({"http://zelk:s3cr3t@127.0.0.1:" + std::to_string(closed)});
    const DownloadOutcome refused = DownloadFrom(origin.Url("/file.bin"));
    EXPECT_EQ(refused.errorReason,
              "The proxy 127.0.0.1:" + std::to_string(closed) + " refused the connection");
}

TEST_F(DesktopProxy, AProxyAtFaultSaysWhy) {
    NginxServer origin(served_.Path().string());
    TestProxy asking({.credentials = "zelk:s3cr3t"});
    TestProxy refusing({.refuseConnect = true});
    const std::string http = origin.Url("/file.bin");
    const std::string https = "https://127.0.0.1:" + std::to_string(origin.Port()) + "/file.bin";
    const int closed = ClosedPort();
    const auto at = [](int port) { return "127.0.0.1:" + std::to_string(port); };
    struct Case {
        const char* what;
        std::string proxy;
        std::string url;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing listens", "http://" + at(closed), http,
         "The proxy " + at(closed) + " refused the connection"},
        {"a tunnel refused", refusing.Url(), https,
         "The proxy " + at(refusing.Port()) + " refused the connection"},
        {"credentials asked for a request", asking.Url(), http,
         "The proxy " + at(asking.Port()) + " asks for credentials"},
        {"credentials asked for a tunnel", asking.Url(), https,
         "The proxy " + at(asking.Port()) + " asks for credentials"},
        {"a name that is nobody's", "http://zelk-proxy.invalid:3128", http,
         "The proxy zelk-proxy.invalid:3128 could not be found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServeDesktop({c.proxy});
        const DownloadOutcome outcome = DownloadFrom(c.url);
        EXPECT_EQ(outcome.endings, std::vector<std::string>{"error"});
        EXPECT_EQ(outcome.errorReason, c.reason);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "file.bin"));
    }
}
