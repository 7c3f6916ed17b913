// The Internet client's settings: the whole-process timeouts and the extra certificates
// it trusts.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/wininet/TransferSettings.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

void SetTimeout(DWORD option, DWORD milliseconds) {
    ASSERT_TRUE(InternetSetOptionA(nullptr, option, &milliseconds, sizeof milliseconds));
}

// Every case ends with the defaults, so that the next one starts with them.
class Settings : public testing::Test {
protected:
    void TearDown() override {
        const auto defaultMs = static_cast<DWORD>(TransferSettings::DefaultTimeout.count());
        SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, defaultMs);
        SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, defaultMs);
        TrustExtraCertificates("");
    }
};

TEST_F(Settings, TimeoutsAreSetOnlyAsWholeProcessDefaults) {
    DWORD ms = 1500;
    struct Refusal {
        const char* name;
        HINTERNET handle;
        DWORD option;
        LPVOID buffer;
        DWORD length;
        DWORD error;
    };
    DWORD zero = 0;
    int someObject = 0;
    const Refusal refusals[] = {
        {"a handle", &someObject, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms,
         ERROR_INTERNET_INCORRECT_HANDLE_TYPE},
        {"another option", nullptr, 5, &ms, sizeof ms, ERROR_INTERNET_INVALID_OPTION},
        {"a short buffer", nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, 2,
         ERROR_INTERNET_BAD_OPTION_LENGTH},
        {"no buffer", nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, nullptr, sizeof ms,
         ERROR_INVALID_PARAMETER},
        {"zero", nullptr, INTERNET_OPTION_CONNECT_TIMEOUT, &zero, sizeof zero,
         ERROR_INVALID_PARAMETER},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(InternetSetOptionA(r.handle, r.option, r.buffer, r.length));
        EXPECT_EQ(GetLastError(), r.error);
    }
    EXPECT_EQ(TransferSettings::Current().connectTimeout, TransferSettings::DefaultTimeout);
    EXPECT_EQ(TransferSettings::Current().receiveTimeout, TransferSettings::DefaultTimeout);

    EXPECT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    EXPECT_EQ(TransferSettings::Current().receiveTimeout, 1500ms);
    EXPECT_EQ(TransferSettings::Current().connectTimeout, TransferSettings::DefaultTimeout);
}

TEST_F(Settings, UnreadableCertificateFileChangesNothing) {
    TempDir dir;
    WriteWholeFile(dir / "authority.pem", "-----BEGIN CERTIFICATE-----\n");
    ASSERT_TRUE(TrustExtraCertificates((dir / "authority.pem").string()));
    const auto trusted = TransferSettings::Current().trustedCertificates;
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->ends_with("-----BEGIN CERTIFICATE-----\n"));

    EXPECT_FALSE(TrustExtraCertificates((dir / "absent.pem").string()));
    EXPECT_EQ(TransferSettings::Current().trustedCertificates, trusted);

    EXPECT_TRUE(TrustExtraCertificates(""));
    EXPECT_FALSE(TransferSettings::Current().trustedCertificates);
}

}  // namespace
