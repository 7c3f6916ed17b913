// What only the libcurl client does: the proxies of the environment, and HTTPS against
// a server on the Linux side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wininet/WinInet.h"
#include "tests/support/PythonServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "tests/wininet/InternetRequest.h"

// The proxy's route is the whole absolute URL, since a request sent to a proxy names the full URL;
// the direct server's route is a plain path.
TEST(CurlBackend, TakesProxiesFromTheEnvironment) {
    TestServer proxy;
    proxy.Route("http://zelk.invalid/file", TestServer::Ok("through the proxy"));
    TestServer direct;
    direct.Route("/file", TestServer::Ok("straight"));
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);

    // PRECONFIG is the host's own configuration.
    const auto fetch = [](const std::string& serverName) {
        // Each fetch opens and closes its own session, so each one starts after the environment
        // has been changed for it.
        HINTERNET internet =
            InternetOpenA("InternetReader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        HINTERNET connection = InternetConnectA(internet, serverName.c_str(), 80, nullptr, nullptr,
                                                INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET request =
            HttpOpenRequestA(connection, "GET", "file", "HTTP/1.0", nullptr, nullptr, 0, 0);
        std::string body;
        if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
            char buffer[64];
            DWORD count = 0;
            // A zero count ends the body; the 64-byte buffer makes a longer body take several
            // reads.
            while (InternetReadFile(request, buffer, sizeof buffer, &count) && count > 0) {
                body.append(buffer, count);
            }
        }
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(internet);
        return body;
    };

    // The made-up host can only answer through the proxy set in http_proxy.
    EXPECT_EQ(fetch("zelk.invalid"), "through the proxy");
    ::setenv("no_proxy", "127.0.0.1", 1);
    // With no_proxy set, the fetch to the direct server's address is expected to bypass the proxy
    // and get that server's own body.
    EXPECT_EQ(fetch(direct.HostAndPort()), "straight");
    ::unsetenv("no_proxy");
    ::unsetenv("http_proxy");
    // Only the first fetch reached the proxy, and it sent the absolute URL with the HTTP/1.0
    // version it asked for.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests()[0].starts_with("GET http://zelk.invalid/file HTTP/1.0\r\n"))
        << proxy.Requests()[0];
}

TEST(CurlBackend, HttpsVerifiesTheServerCertificate) {
    TempDir dir;
    WriteWholeFile(dir / "file", "secret");
    const auto [certificate, key] = PythonServer::SelfSignedCertificate(dir.Path().string());
    // An empty path means no certificate was made, so the test stops rather than blame the send.
    ASSERT_FALSE(certificate.empty());
    PythonServer server(PythonServer::HttpsServer(certificate, key, dir.Path().string()));
    ASSERT_GT(server.Port(), 0);

    // A certificate that nobody vouches for is refused.
    Request request("https://127.0.0.1:" + std::to_string(server.Port()), "file");
    // The send must fail with the certificate error, not a connection error, as nothing trusts
    // this self-signed certificate.
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEC_CERT_ERRORS);
}
