// HTTPS through the system's WinInet, under Wine against the test TLS server that a
// CTest fixture starts on the Linux side (tls_fixture.py); ZELK_TLS_FIXTURE names its
// folder, which holds the port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/wininet/WinInet.h"
#include "tests/wininet/InternetRequest.h"

namespace {

std::string FixturePort() {
    const char* folder = std::getenv("ZELK_TLS_FIXTURE");
    if (!folder) {
        return {};
    }
    std::ifstream in(std::string(folder) + "/port");
    std::string port;
    in >> port;
    return port;
}

}  // namespace

TEST(WinInetHttps, RefusesACertificateThatNobodyVouchesFor) {
    const std::string port = FixturePort();
    ASSERT_FALSE(port.empty()) << "no TLS server: run under CTest, which starts one";
    Request request("https://127.0.0.1:" + port, "file");
    EXPECT_FALSE(HttpSendRequestA(request.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEC_CERT_ERRORS);

    // Its own words on the fault, for the details the user may open: the handshake
    // went through, and the authority was found unknown.
    DWORD error = 1;
    char words[512];
    DWORD length = sizeof words;
    ASSERT_TRUE(InternetGetLastResponseInfoA(&error, words, &length));
    EXPECT_NE(std::string(words, length).find("not trusted"), std::string::npos)
        << std::string(words, length);
}
