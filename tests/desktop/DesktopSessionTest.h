#pragma once

#include <gtest/gtest.h>

#include "tests/desktop/DesktopServices.h"
#include "tests/support/TempDir.h"

// A test whose session names no bus and has no programs on its PATH: the code under
// test never reaches the real desktop, only what the test names.
class DesktopSessionTest : public testing::Test {
protected:
    void SetUp() override {
        environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
        environment_.Set("XDG_RUNTIME_DIR", runtime_.Path().string());
        environment_.Set("PATH", noPrograms_.Path().string());
    }

    void UseBusOf(const DesktopServices& desktop) {
        environment_.Set("DBUS_SESSION_BUS_ADDRESS", desktop.Address());
    }

    ScopedEnvironment environment_;
    TempDir runtime_;  // without a bus in it
    TempDir noPrograms_;
};
