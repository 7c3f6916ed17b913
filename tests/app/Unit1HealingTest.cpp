// What the window says of a failure, and how it follows a transfer that heals by itself.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace vcl;
using namespace std::chrono_literals;
using TS = TestServer;

namespace {

class HealingWindowTest : public MainWindowTest {
protected:
    using MainWindowTest::ClickDownload;
    void ClickDownload(const std::string& url) { ClickDownload(url, folder.Path().string()); }

    // What a screen reader hears of the status: its name, and its description.
    std::pair<std::string, std::string> StatusRead() {
        UpdateDisplaysNow();  // as the next display frame does
        QAccessibleInterface* status =
            QAccessible::queryAccessibleInterface(WidgetOf<QLabel>(*form->Status));
        return {status->text(QAccessible::Name).toStdString(),
                status->text(QAccessible::Description).toStdString()};
    }

    // Tries again at once, a millisecond a "second".
    void Heal() {
        form->Http->Retries = 5;
        form->Http->RetrySecond = 1ms;
    }

    // Has every wait before another try start a download of `otherUrl` too, as a click
    // of the download button does; notes whether a transfer still ran at each.
    void StartAgainInEachWait(const std::string& otherUrl) {
        form->Http->OnRetry =
            TReadRetry(nullptr, [this, otherUrl](TObject* sender, int next, int tries,
                                                 const std::string& reason, std::int64_t wait) {
                form->HttpRetry(sender, next, tries, reason, wait);
                Application->Post([this, otherUrl] {
                    ranAtSecondStart.push_back(form->Http->ReaderThread() != nullptr);
                    form->Edit1->SetText(otherUrl);
                    form->SpeedButton1->Click();  // Read starts nothing while one runs
                    afterSecondStart.push_back(form->Status->Hint());
                    *startedAgain = true;
                });
            });
    }

    TempDir folder;
    std::vector<bool> ranAtSecondStart;
    std::vector<std::string> afterSecondStart;  // the status's hint after each
    // Set once the download has been started again, for a server to wait for.
    std::shared_ptr<std::atomic<bool>> startedAgain = std::make_shared<std::atomic<bool>>(false);
};

std::string Header(const std::string& name, const std::string& value) {
    return name + ": " + value;
}

}  // namespace

TEST_F(HealingWindowTest, AFailureTellsWhyOnTheStatusUntilTheNextStart) {
    TestServer server;
    server.Route("/gone.bin", {TS::Send(TS::Response(404, {Header("Content-Length", "0")}))});
    server.Route("/there.bin", TS::Ok("here"));

    ClickDownload(server.Url("/gone.bin"));

    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_EQ(form->Status->Hint(), "The server answered 404 Not Found");
    const auto [name, description] = StatusRead();
    EXPECT_EQ(name, "Error!  Stopped.  Ready.");
    EXPECT_EQ(description, "The server answered 404 Not Found");

    ClickDownload(server.Url("/there.bin"));

    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(form->Status->Hint(), "");
    EXPECT_EQ(StatusRead().second, "");
}

TEST_F(HealingWindowTest, ABrokenTransferShowsReconnectingAndGoesOnWithTheFigures) {
    TestServer server;
    const std::string body(200000, 'b');
    server.RouteInTurn(
        "/file.bin",
        {{TS::Send(TS::Response(200, {Header("Content-Length", "200000"), Header("ETag", "\"v\"")},
                                body.substr(0, 80000))),
          TS::Pause(30ms), TS::Reset()},
         {TS::Send(TS::Response(206,
                                {Header("Content-Range", "bytes 80000-199999/200000"),
                                 Header("Content-Length", "120000"), Header("ETag", "\"v\"")},
                                body.substr(80000)))}});
    Heal();
    std::string statusInWait;
    std::string hintInWait;
    bool timerInWait = true;
    std::int64_t gaugeInWait = 0;
    std::int64_t firstOfNextTry = 0;
    std::int64_t prevProgressAtNextTry = -1;
    form->Http->OnRetry = TReadRetry(nullptr, [&](TObject* sender, int next, int tries,
                                                  const std::string& reason, std::int64_t wait) {
        form->HttpRetry(sender, next, tries, reason, wait);
        statusInWait = form->Status->Caption();
        hintInWait = form->Status->Hint();
        timerInWait = form->Timer1->Enabled();
        gaugeInWait = form->Gauge1->Progress();
    });
    form->Http->OnProgress = TReadProgress(
        nullptr,
        [&](TObject* sender, std::int64_t total, std::int64_t readed, const std::string& name) {
            form->HttpProgress(sender, total, readed, name);
            if (!statusInWait.empty() && firstOfNextTry == 0) {
                firstOfNextTry = readed;
                prevProgressAtNextTry = PrevProgress;
            }
        });

    ClickDownload(server.Url("/file.bin"));

    EXPECT_EQ(statusInWait, "Reconnecting...");
    EXPECT_EQ(hintInWait, "Try 2 of 6 in 1 s: The connection closed after 80.0 kB of 200.0 kB");
    // The figures hold while nothing comes; the next try goes on from there, and its rate
    // counts only what it brings.
    EXPECT_FALSE(timerInWait);
    EXPECT_EQ(gaugeInWait, 80000);
    EXPECT_EQ(firstOfNextTry, 80000);
    EXPECT_EQ(prevProgressAtNextTry, 80000);
    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(form->Status->Hint(), "");  // the wait and its reason are over
    EXPECT_EQ(ReadWholeFile(folder / "file.bin"), body);
}

TEST_F(HealingWindowTest, AStopBetweenTriesEndsTheTransferAsFailed) {
    TestServer server;
    server.Route("/busy.bin", {TS::Send(TS::Response(503, {Header("Retry-After", "30"),
                                                           Header("Content-Length", "0")}))});
    form->Http->Retries = 5;  // and waits of real seconds
    form->Http->OnRetry = TReadRetry(nullptr, [&](TObject* sender, int next, int tries,
                                                  const std::string& reason, std::int64_t wait) {
        form->HttpRetry(sender, next, tries, reason, wait);
        Application->Post([this] { form->SpeedButton2->Click(); });
    });
    const auto start = std::chrono::steady_clock::now();

    ClickDownload(server.Url("/busy.bin"));

    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the thirty of the wait
    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_EQ(form->Status->Hint(), "The server answered 503 Service Unavailable");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A second start while the first transfer waits to try again starts nothing, and leaves
// the wait, its reason and the first URL as they were.
TEST_F(HealingWindowTest, ASecondStartDuringAWaitLeavesItsReasonForTheStop) {
    TestServer server;
    server.Route("/busy.bin", {TS::Send(TS::Response(503, {Header("Retry-After", "30"),
                                                           Header("Content-Length", "0")}))});
    form->Http->Retries = 5;  // and waits of real seconds, which the stop ends
    StartAgainInEachWait("http://127.0.0.1:1/other.bin");
    const TReadRetry startAgain = form->Http->OnRetry;
    form->Http->OnRetry = TReadRetry(nullptr, [&](TObject* sender, int next, int tries,
                                                  const std::string& reason, std::int64_t wait) {
        startAgain(sender, next, tries, reason, wait);
        Application->Post([this] { form->SpeedButton2->Click(); });
    });

    ClickDownload(server.Url("/busy.bin"));

    ASSERT_EQ(ranAtSecondStart, std::vector<bool>{true});
    EXPECT_EQ(afterSecondStart.front(),
              "Try 2 of 6 in 30 s: The server answered 503 Service Unavailable");
    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_EQ(form->Status->Hint(), "The server answered 503 Service Unavailable");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HealingWindowTest, AFailureAfterASecondStartNamesTheURLThatFailed) {
    TestServer server;
    // The next try's answer waits for the second start, which the wait's report posts.
    const TS::Script busy = {TS::Send(TS::Response(503, {Header("Content-Length", "0")}))};
    TS::Script busyLater = busy;
    busyLater.insert(busyLater.begin(), TS::WaitUntil(startedAgain));
    server.RouteInTurn("/busy.bin", {busy, busyLater});
    Heal();
    form->Http->Retries = 1;
    const std::string other = "http://127.0.0.1:1/other.bin";
    StartAgainInEachWait(other);

    testing::internal::CaptureStderr();
    ClickDownload(server.Url("/busy.bin"));
    const std::string printed = testing::internal::GetCapturedStderr();

    ASSERT_EQ(ranAtSecondStart, std::vector<bool>{true});
    EXPECT_EQ(form->Status->Hint(), "The server answered 503 Service Unavailable");
    const std::string line = "zelk-downloader: " + server.Url("/busy.bin") +
                             ": The server answered 503 Service Unavailable\n";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(printed.find("other.bin"), std::string::npos) << printed;
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(HealingWindowTest, AClosedWindowEndsAWaitAtOnce) {
    TestServer server;
    server.Route("/busy.bin", {TS::Send(TS::Response(503, {Header("Retry-After", "30"),
                                                           Header("Content-Length", "0")}))});
    form->Http->Retries = 5;
    form->Http->OnRetry = TReadRetry(nullptr, [&](TObject* sender, int next, int tries,
                                                  const std::string& reason, std::int64_t wait) {
        form->HttpRetry(sender, next, tries, reason, wait);
        Application->Terminate();  // as a close of the main window does
    });
    const auto start = std::chrono::steady_clock::now();

    ClickDownload(server.Url("/busy.bin"));

    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(form->Http->ReaderThread(), nullptr);
}
