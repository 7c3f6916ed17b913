#pragma once

#include <gtest/gtest.h>

#include "platform/vcl/TApplication.h"

// What a test leaves of the application for the next one in the same process: a loop
// ended by a close of the main window (Terminate) would end the next test's loops at
// once. After each test, the application is as a program starts it.
class ApplicationTestState : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo&) override {
        if (vcl::Application) {
            vcl::Application->terminated_ = false;
        }
    }
};
