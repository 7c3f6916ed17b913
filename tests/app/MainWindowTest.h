#pragma once

#include <gtest/gtest.h>

#include <QToolButton>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"

// A fresh main window for each test, with the statistics as a new program has them. It
// is the application's main form, as in the program: dialogs belong to it.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        vcl::Application->CreateForm(form);
        // One try, unless a test asks for more.
        form->Http->Retries = 0;
        ElapsedSeconds = 0;
        PrevProgress = 0;
        vcl::Application->SetTitle("Zelk HTTP Downloader");
    }
    void TearDown() override { delete form; }

    // Clicks the download button as the user does; returns when the transfer has ended.
    void ClickDownload(const std::string& url, const std::string& folder) {
        form->Edit1->SetText(url);
        form->Edit2->SetText(folder);
        vcl::WidgetOf<QToolButton>(*form->SpeedButton1)->click();
    }

    // Runs `step` once, from inside the first progress report, after the window's own
    // handler.
    void AtFirstProgress(std::function<void()> step) {
        form->Http->OnProgress =
            TReadProgress(nullptr, [this, step = std::move(step), done = false](
                                       vcl::TObject* sender, std::int64_t total,
                                       std::int64_t readed, const std::string& name) mutable {
                form->HttpProgress(sender, total, readed, name);
                if (!std::exchange(done, true)) {
                    step();
                }
            });
    }

    TForm1* form = nullptr;
};
