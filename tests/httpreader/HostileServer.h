#pragma once

// What the cases against misbehaving servers share: the bounds every case ends within,
// the client's timeouts, and what a case leaves in the target folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wininet/TransferSettings.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/Download.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace hostile {

using namespace std::chrono_literals;
using TS = TestServer;

// Every case ends well within Bound, short timeouts included. A reader still waiting
// at Watchdog is abandoned, so that a hang fails its case and not the whole run.
inline constexpr auto Bound = 30s;
inline constexpr auto Watchdog = 60s;
// The timeouts of the cases that make the client wait on a silent server.
inline constexpr DWORD ShortTimeoutMs = 1000;

inline const std::string Existing = "the file that was there before";

inline std::string Body(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = TS::PatternByte(i);
    }
    return bytes;
}

inline std::string Length(std::string_view value) {
    return "Content-Length: " + std::string(value);
}

// Runs each download as the window does. A reader still waiting after Watchdog is
// destroyed, which ends its transfer, so that a hang fails the case instead of the whole run.
inline const DownloadOptions Guarded{.watchdog = Watchdog, .waitForWorkers = true};

inline void SetTimeout(DWORD option, DWORD milliseconds) {
    ASSERT_TRUE(InternetSetOptionA(nullptr, option, &milliseconds, sizeof milliseconds));
}

// Each case sets what it needs; every case starts and ends with the defaults.
class HostileServer : public testing::Test {
protected:
    void TearDown() override { RestoreDefaults(); }

    static void RestoreDefaults() {
        const auto defaultMs = static_cast<DWORD>(TransferSettings::DefaultTimeout.count());
        SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, defaultMs);
        SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, defaultMs);
        TrustExtraCertificates("");
    }

    static void ShortenTimeouts() {
        SetTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, ShortTimeoutMs);
        SetTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, ShortTimeoutMs);
    }
};

// What a case leaves in the target folder.
enum class File {
    Untouched,  // a file that was there keeps its bytes; where none was, none appears
    Complete,   // exactly the announced body
    Partial,    // untouched, and its part holds what came before the failure: a prefix
};

struct Expected {
    bool copied;
    File file;
    std::string bytes;  // Complete: what the file holds; Partial: what its part holds
};

inline void ExpectEnding(const DownloadOutcome& outcome, const Expected& expected,
                         const std::filesystem::path& target, bool fileBefore) {
    EXPECT_FALSE(outcome.hung);
    EXPECT_LT(outcome.took, Bound);
    EXPECT_EQ(outcome.read, expected.copied);
    ASSERT_EQ(outcome.endings.size(), 1u);
    if (expected.copied) {
        EXPECT_EQ(outcome.endings[0], "copied " + std::to_string(expected.bytes.size()));
    } else {
        EXPECT_EQ(outcome.endings[0], "error");
    }
    std::filesystem::path part = target;
    part += ".part";
    const auto expectHolds = [](const std::filesystem::path& file, const std::string& bytes) {
        const std::string held = ReadWholeFile(file);
        // Not EXPECT_EQ on the bytes, which would print them all.
        EXPECT_EQ(held.size(), bytes.size());
        EXPECT_TRUE(held == bytes);
    };
    if (expected.file == File::Complete) {
        expectHolds(target, expected.bytes);
        EXPECT_FALSE(std::filesystem::exists(part));
        return;
    }
    if (fileBefore) {
        EXPECT_EQ(ReadWholeFile(target), Existing);
    } else {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    if (expected.file == File::Partial) {
        expectHolds(part, expected.bytes);
    } else {
        EXPECT_FALSE(std::filesystem::exists(part));
    }
}

inline TS::Script Answer(int status, std::vector<std::string> headers, std::string_view body) {
    return {TS::Send(TS::Response(status, headers, body))};
}

}  // namespace hostile
