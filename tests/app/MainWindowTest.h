#pragma once

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"

// A fresh main window for each test, with the statistics as a new program has them.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        form = new TForm1(vcl::Application);
        form->AfterConstruction();
        ElapsedSeconds = 0;
        PrevProgress = 0;
        vcl::Application->SetTitle("Zelk HTTP Downloader");
    }
    void TearDown() override { delete form; }

    TForm1* form = nullptr;
};
