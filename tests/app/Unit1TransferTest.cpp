// Starting, following, ending and stopping a transfer in the main window, from the
// progress handler alone up to whole downloads from a local server.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/Unit1.h"
#include "httpreader/ResumePoint.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace vcl;
using namespace std::chrono_literals;
using TS = TestServer;

namespace {

// Each test gets its own temporary target folder, and the one-argument ClickDownload downloads
// into it.
class TransferTest : public MainWindowTest {
protected:
    using MainWindowTest::ClickDownload;
    // The using declaration keeps the base class's two-argument ClickDownload visible; this
    // overload would otherwise hide it.
    void ClickDownload(const std::string& url) { ClickDownload(url, folder.Path().string()); }

    TempDir folder;
};

// The separators for one test, the host's back afterwards.
class DecimalSeparatorFor {
public:
    // Saves the whole global FormatSettings, not only the separator, and the destructor puts it
    // back. A failing case therefore can't leave a comma behind for the next case or test.
    explicit DecimalSeparatorFor(std::string separator) : saved_(FormatSettings) {
        FormatSettings.DecimalSeparator = std::move(separator);
    }
    ~DecimalSeparatorFor() { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

}  // namespace

// Kb figures are whole kibibytes rounded down (512 gives 0Kb, 1536 gives 1Kb). The percent is
// readed / total × 100, so 3000 of 2000 reads 150 % while the gauge stops at its maximum. With a
// total of 0, the percent and the title are left alone.
TEST_F(TransferTest, ProgressReportsBecomeFiguresPercentAndTitle) {
    const struct {
        const char* name;
        std::int64_t total, readed;
        const char* separator;
        std::int64_t max, progress;
        const char* copied;
        const char* totalText;
        const char* percent;  // and the title; null: both keep their previous texts
    } cases[] = {
        {"a quarter", 2048, 512, ".", 2048, 512, "0Kb", "2Kb", "25 %"},
        {"more than announced", 2000, 3000, ".", 2000, 2000, "2Kb", "1Kb", "150 %"},
        {"nothing announced", 0, 0, ".", 0, 0, "0Kb", "0Kb", nullptr},
        {"a tiny share", 2147483647, 1024, ".", 2147483647, 1024, "1Kb", "2097151Kb", " %"},
        {"half of 10 GiB", 10737418240, 5368709120, ".", 10737418240, 5368709120, "5242880Kb",
         "10485760Kb", "50 %"},
        {"decimal comma", 3000, 1000, ",", 3000, 1000, "0Kb", "2Kb", "33,333 %"},
        {"1536 bytes", 4096, 1536, ".", 4096, 1536, "1Kb", "4Kb", "37.5 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed per case, so each iteration gets its own separator and the host's is
        // restored at its end; under a comma, 1000 of 3000 shows as 33,333 %.
        const DecimalSeparatorFor separator(c.separator);
        // Stale texts and a stopped timer before each call, so the checks see only what the
        // handler itself writes.
        form->Status->SetCaption("Contacting...");
        form->Timer1->SetEnabled(false);
        form->percent->SetCaption("previous %");
        Application->SetTitle("previous title");

        form->HttpProgress(form, c.total, c.readed, "file.bin");

        EXPECT_EQ(form->Status->Caption(), "Copying...");
        EXPECT_TRUE(form->Timer1->Enabled());
        // Counts beyond 32 bits, as in the 10 GiB case, pass through the gauge unchanged.
        EXPECT_EQ(form->Gauge1->MaxValue(), c.max);
        EXPECT_EQ(form->Gauge1->Progress(), c.progress);
        EXPECT_EQ(form->Copy->Caption(), c.copied);
        EXPECT_EQ(form->Total->Caption(), c.totalText);
        if (c.percent) {
            EXPECT_EQ(form->percent->Caption(), c.percent);
            EXPECT_EQ(Application->Title(), std::string(c.percent) + " - HTTP Downloader");
        } else {
            EXPECT_EQ(form->percent->Caption(), "previous %");
            EXPECT_EQ(Application->Title(), "previous title");
        }
    }
}

// A body whose length the server did not announce: the window shows what it knows
// (the bytes, the time, the rate) and nothing it does not, not even the last transfer's
// figures.
TEST_F(TransferTest, AReportWithoutATotalShowsWhatIsKnownAndNothingElse) {
    // A report with a total first, so the window holds a previous transfer's figures that the
    // report without a total must clear.
    form->HttpProgress(form, 2048, 512, "file.bin");
    form->Status->SetCaption("Contacting...");
    form->Timer1->SetEnabled(false);
    // A leftover remaining time, to see the first tick blank it.
    form->Label10->SetCaption("00:07");

    form->HttpProgress(form, UnknownLength, 3000, "file.bin");

    EXPECT_EQ(form->Status->Caption(), "Copying...");
    EXPECT_TRUE(form->Timer1->Enabled());
    // Without a total the gauge runs busy instead of showing a fraction, and the taskbar shows no
    // progress.
    EXPECT_TRUE(form->Gauge1->Busy());
    EXPECT_EQ(form->Copy->Caption(), "2Kb");
    EXPECT_EQ(form->Total->Caption(), "");
    EXPECT_EQ(form->percent->Caption(), "");
    // The title falls back on the copied amount: 3000 bytes is 2Kb.
    EXPECT_EQ(Application->Title(), "2Kb - HTTP Downloader");
    EXPECT_EQ(form->Taskbar1->ProgressState(), tbpsNone);

    // The statistics run on the bytes; the remaining time has nothing to go by.
    form->Timer1Timer(form->Timer1);
    EXPECT_EQ(form->Label12->Caption(), "3000 bytes");
    EXPECT_EQ(form->Label8->Caption(), "00:01");
    EXPECT_EQ(form->Label10->Caption(), "");
    form->HttpProgress(form, UnknownLength, 5000, "file.bin");
    form->Timer1Timer(form->Timer1);
    EXPECT_EQ(form->Label12->Caption(), "2000 bytes");
    EXPECT_EQ(form->Label10->Caption(), "");

    // A transfer with a length afterwards shows its bar again.
    form->HttpProgress(form, 10000, 5000, "file.bin");
    EXPECT_FALSE(form->Gauge1->Busy());
    EXPECT_EQ(form->percent->Caption(), "50 %");
}

// Five chunks of a000 hex, that is 40960 = 40 × 1024 bytes each, then the closing zero chunk: 200
// KiB in all, with no Content-Length.
TEST_F(TransferTest, ABodyWithoutALengthIsSavedWhole) {
    TestServer server;
    const std::string chunk(40 * 1024, 'c');
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 5; ++i) {
        chunked += "a000\r\n" + chunk + "\r\n";
    }
    server.Route("/page", {TS::Send(chunked + "0\r\n\r\n")});
    bool busyWhileCopying = false;
    // The busy state can only be seen mid-transfer, so it is sampled at the first progress report.
    AtFirstProgress([&] { busyWhileCopying = form->Gauge1->Busy(); });

    ClickDownload(server.Url("/page"));

    EXPECT_TRUE(busyWhileCopying);
    EXPECT_EQ(form->Status->Caption(), "Done.");
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing the 200 KiB body.
    EXPECT_TRUE(ReadWholeFile(folder / "page") == chunk + chunk + chunk + chunk + chunk);
    EXPECT_EQ(form->Copy->Caption(), "200Kb");
    EXPECT_EQ(form->Total->Caption(), "");
    EXPECT_EQ(Application->Title(), "200Kb - HTTP Downloader");
    // Done: the gauge is full, and no longer busy.
    EXPECT_FALSE(form->Gauge1->Busy());
    // On completion the gauge is full, at the size received.
    EXPECT_EQ(form->Gauge1->Progress(), form->Gauge1->MaxValue());
    EXPECT_EQ(form->Gauge1->Progress(), 200 * 1024);
}

// The chunk header announces 0x10 = 16 bytes, which arrive, but the final zero chunk never comes
// before the connection closes.
TEST_F(TransferTest, ABodyWithoutALengthCutShortIsAnError) {
    TestServer server;
    server.Route("/page", {TS::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                    "10\r\nsixteen bytes!!!\r\n"),
                           TS::Pause(50ms), TS::Close()});
    // An earlier copy under the same name, which the failed download must leave as it was.
    WriteWholeFile(folder / "page", "the copy from before");

    ClickDownload(server.Url("/page"));

    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_EQ(ReadWholeFile(folder / "page"), "the copy from before");
    EXPECT_FALSE(form->Gauge1->Busy());
    // The failure empties the gauge rather than leaving it busy.
    EXPECT_EQ(form->Gauge1->Progress(), 0);
}

TEST_F(TransferTest, CompletedDownloadShowsDoneWithItsLastFigures) {
    TestServer server;
    // 300 KiB and 7 bytes, so the Kb figures round down to 300. Each byte varies with its offset,
    // so misplaced data would not compare equal.
    std::string body(300 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7);
    }
    server.Route("/file.bin", TS::Ok(body));

    ClickDownload(server.Url("/file.bin"));

    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(ReadWholeFile(folder / "file.bin") == body);
    EXPECT_EQ(form->Gauge1->MaxValue(), std::int64_t(body.size()));
    EXPECT_EQ(form->Gauge1->Progress(), std::int64_t(body.size()));
    EXPECT_EQ(form->Copy->Caption(), "300Kb");
    EXPECT_EQ(form->Total->Caption(), "300Kb");
    EXPECT_EQ(form->percent->Caption(), "100 %");
    EXPECT_EQ(Application->Title(), "100 % - HTTP Downloader");
    // After a completed transfer the reader still holds the URL and the folder it wrote to.
    EXPECT_EQ(form->Http->URL, server.Url("/file.bin"));
    EXPECT_EQ(form->Http->LocalPath(), folder.Folder());

    // The screen follows within a display frame, with nothing else happening: the
    // last report is the one shown.
    auto* gauge = WidgetOf<QProgressBar>(*form->Gauge1);
    // Checks the Qt widgets themselves rather than the wrappers' captions, since the screen may
    // lag the last report.
    const auto lastReportShown = [&] {
        return WidgetOf<QLabel>(*form->percent)->text() == "100 %" &&
               WidgetOf<QLabel>(*form->Copy)->text() == "300Kb" &&
               WidgetOf<QLabel>(*form->Total)->text() == "300Kb" &&
               gauge->value() == gauge->maximum() && gauge->maximum() > 0;
    };
    // Polls the event loop in 10 ms slices for up to 5 s until the widgets show the final figures.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!lastReportShown() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(lastReportShown());
}

TEST_F(TransferTest, FailuresShowTheErrorTextAndStopTheStatistics) {
    TestServer server;
    // A 404 with a body: that body must not be written as the file.
    server.Route("/missing.bin", {TS::Send(TS::Response(404, {"Content-Length: 9"}, "not found"))});
    // Progress first, then the connection drops: the statistics must not tick on.
    server.Route("/short.bin", {TS::Send(TS::Response(200, {"Content-Length: 100000"})),
                                TS::SendPattern(5000), TS::Pause(200ms), TS::Reset()});

    ClickDownload(server.Url("/missing.bin"));
    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.bin"));

    // 5000 of 100000 bytes and then a reset. Progress was reported, so the timer was running, and
    // the error must stop it.
    ClickDownload(server.Url("/short.bin"));
    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Gauge1->Progress(), 5000);  // the figures stay as the last report left them
}

TEST_F(TransferTest, StopAbandonsTheTransferAndFreezesTheDisplay) {
    TestServer server;
    server.Route("/stalls.bin", {TS::Send(TS::Response(200, {"Content-Length: 100000"})),
                                 TS::SendPattern(3000), TS::Stall()});
    // The stop is posted rather than clicked inside the handler, so it runs from the event loop
    // after this progress report has been handled.
    AtFirstProgress([this] { Application->Post([this] { form->SpeedButton2->Click(); }); });

    ClickDownload(server.Url("/stalls.bin"));  // returns although the server never ends

    // The stop leaves the status as it was and turns the statistics off.
    EXPECT_EQ(form->Status->Caption(), "Copying...");
    EXPECT_FALSE(form->Timer1->Enabled());
    // The stop replaces the reader. The new one has no URL or path, sends all three events to the
    // form, and is found under the component name Http.
    EXPECT_EQ(form->Http->URL, "");  // a fresh reader: the old one had the URL
    EXPECT_EQ(form->Http->LocalPath(), "");
    EXPECT_EQ(form->Http->OnProgress.Receiver(), form);
    EXPECT_EQ(form->Http->OnCopired.Receiver(), form);
    EXPECT_EQ(form->Http->OnError.Receiver(), form);
    EXPECT_EQ(form->FindComponent("Http"), form->Http);
    // Any report the abandoned reader still produces must not move the gauge or the title.
    const std::int64_t frozen = form->Gauge1->Progress();
    const std::string title = Application->Title();
    for (int i = 0; i < 20; ++i) {
        Application->ProcessMessages();
    }
    EXPECT_EQ(form->Gauge1->Progress(), frozen);
    EXPECT_EQ(Application->Title(), title);

    // The fresh reader downloads like the first one did.
    server.Route("/next.bin", TS::Ok("0123456789"));
    // The replacement reader must manage a normal download.
    ClickDownload(server.Url("/next.bin"));
    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(ReadWholeFile(folder / "next.bin"), "0123456789");
}

TEST_F(TransferTest, SecondStartDuringATransferResetsTheDisplayButNotTheTransfer) {
    TestServer server;
    // 2000 bytes, a pause long enough to act in, then the remaining 6000.
    server.Route("/slow.bin", {TS::Send(TS::Response(200, {"Content-Length: 8000"})),
                               TS::SendPattern(2000), TS::Pause(300ms), TS::SendPattern(6000)});
    std::string statusAfterSecondClick;
    std::int64_t gaugeAfterSecondClick = -1;
    AtFirstProgress([&] {
        // Non-zero values, so that the second click's reset to 0 can be seen.
        ElapsedSeconds = 7;
        PrevProgress = 7;
        // A different URL, which must not displace the running transfer's URL.
        form->Edit1->SetText("http://127.0.0.1:1/other.bin");
        form->SpeedButton1->Click();  // Read starts nothing while a transfer runs
        statusAfterSecondClick = form->Status->Caption();
        gaugeAfterSecondClick = form->Gauge1->Progress();
        EXPECT_EQ(ElapsedSeconds, 0);
        EXPECT_EQ(PrevProgress, 0);
        EXPECT_EQ(form->Http->URL, server.Url("/slow.bin"));  // the transfer's own
    });

    ClickDownload(server.Url("/slow.bin"));

    // The second click resets the status and the gauge, yet the first transfer goes on and
    // finishes with all 8000 bytes.
    EXPECT_EQ(statusAfterSecondClick, "Contacting...");
    EXPECT_EQ(gaugeAfterSecondClick, 0);
    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(std::filesystem::file_size(folder / "slow.bin"), 8000u);
}

TEST_F(TransferTest, FirstTickOfANewTransferMeasuresFromZero) {
    TestServer server;
    server.Route("/first.bin", TS::Ok(std::string(5000, 'a')));
    // The 1500 ms pause lets the first one-second tick fall between the two bursts, when 3000
    // bytes are in.
    server.Route("/second.bin", {TS::Send(TS::Response(200, {"Content-Length: 4000"})),
                                 TS::SendPattern(3000), TS::Pause(1500ms), TS::SendPattern(1000)});
    ClickDownload(server.Url("/first.bin"));
    // A tick after the first transfer leaves its final byte count as PrevProgress.
    form->Timer1Timer(form->Timer1);  // a tick of the first transfer leaves PrevProgress 5000
    ASSERT_EQ(PrevProgress, 5000);

    std::string firstRate;
    std::string firstElapsed;
    // Wraps the timer handler to record the texts of the second transfer's first tick.
    form->Timer1->OnTimer = TNotifyEvent(nullptr, [&](TObject* sender) {
        form->Timer1Timer(sender);
        if (firstRate.empty()) {
            firstRate = form->Label12->Caption();
            firstElapsed = form->Label8->Caption();
        }
    });
    ClickDownload(server.Url("/second.bin"));

    EXPECT_EQ(form->Status->Caption(), "Done.");
    // The rate is 3000 bytes, not 3000 − 5000, because starting a transfer resets PrevProgress to
    // zero.
    EXPECT_EQ(firstRate, "3000 bytes");
    EXPECT_EQ(firstElapsed, "00:01");
}

TEST_F(TransferTest, ResumedTransferStartsItsFiguresAtWhatWasThereAndItsRateAtZero) {
    TestServer server;
    const std::string url = server.Url("/file.bin");
    std::string body(10000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = TS::PatternByte(i);
    }
    // The rest, in two bursts a tick and a half apart.
    server.Route("/file.bin",
                 {TS::Send(TS::Response(
                      206, {"Content-Range: bytes 4000-9999/10000", "Content-Length: 6000"},
                      std::string_view(body).substr(4000, 3000))),
                  TS::Pause(1500ms), TS::Send(body.substr(7000))});
    const std::filesystem::path part = folder / "file.bin.part";
    // The first 4000 bytes are already on disk as the part file, tagged with the URL, validator
    // and total they belong to.
    WriteWholeFile(part, body.substr(0, 4000));
    const std::pair<const char*, std::string> attributes[] = {
        {PartAttribute::OriginUrl, url},
        {PartAttribute::Validator, "\"v1\""},
        {PartAttribute::Total, "10000"},
    };
    for (const auto& [name, value] : attributes) {
        // A filesystem without extended attributes can't hold the resume data, so the test is
        // skipped there.
        if (::setxattr(part.c_str(), name, value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "no extended attributes here";
        }
    }
    std::int64_t firstGauge = -1;
    std::string firstCopied;
    AtFirstProgress([&] {
        firstGauge = form->Gauge1->Progress();
        firstCopied = form->Copy->Caption();
    });
    std::string firstRate;
    form->Timer1->OnTimer = TNotifyEvent(nullptr, [&](TObject* sender) {
        form->Timer1Timer(sender);
        if (firstRate.empty()) {
            firstRate = form->Label12->Caption();
        }
    });

    ClickDownload(url);

    EXPECT_EQ(form->Status->Caption(), "Done.");
    // The first report starts at what the part file held: 4000 bytes, shown as 3Kb (4000 / 1024
    // rounded down).
    EXPECT_EQ(firstGauge, 4000);
    EXPECT_EQ(firstCopied, "3Kb");
    // The first rate counts only new bytes: 7000 − 4000 = 3000.
    EXPECT_EQ(firstRate, "3000 bytes");
    EXPECT_TRUE(ReadWholeFile(folder / "file.bin") == body);
}

TEST_F(TransferTest, DownloadBrokenTwiceCompletesOnTheThirdClickAndKeepsTheOldCopyTillThen) {
    constexpr std::int64_t Size = 8 << 20;
    TempDir served;
    std::string body(Size, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Each byte is mixed with its offset shifted right by 13, which changes every 8192 bytes,
        // so data written at the wrong offset would differ.
        body[i] = static_cast<char>(TS::PatternByte(i) ^ (i >> 13));
    }
    WriteWholeFile(served / "file.bin", body);
    // Slow enough that each break lands inside a transfer.
    NginxServer nginx(served.Path().string(), 4 << 20);
    ASSERT_TRUE(nginx.Running());
    // An old copy that must survive both broken attempts.
    WriteWholeFile(folder / "file.bin", "the copy from before");
    const std::filesystem::path part = folder / "file.bin.part";
    // Runs `step` after the window's own handler for every report of the next transfer,
    // and records where the gauge stood at the first.
    std::int64_t firstGauge = -1;
    // Replaces the current reader's progress handler. It is called before each download because a
    // stop puts in a new reader wired to the form's own handler. step is captured by copy since
    // the parameter ends when this returns, while firstGauge lives for the whole test.
    const auto onEachProgress = [&](std::function<void()> step) {
        firstGauge = -1;
        form->Http->OnProgress =
            TReadProgress(nullptr, [&, step](TObject* sender, std::int64_t total,
                                             std::int64_t readed, const std::string& name) {
                form->HttpProgress(sender, total, readed, name);
                if (firstGauge < 0) {
                    firstGauge = form->Gauge1->Progress();
                }
                step();
            });
    };

    // The user stops the first transfer.
    bool stopping = false;
    onEachProgress([&] {
        // std::exchange lets the stop be posted only once, at the first report past 1 MiB.
        if (form->Gauge1->Progress() >= (1 << 20) && !std::exchange(stopping, true)) {
            Application->Post([this] { form->SpeedButton2->Click(); });
        }
    });
    ClickDownload(nginx.Url("/file.bin"));
    EXPECT_EQ(ReadWholeFile(folder / "file.bin"), "the copy from before");
    // The stop leaves the bytes so far in the part file, not in the target.
    EXPECT_GE(std::filesystem::file_size(part), 1u << 20);

    // The second goes on from there, started while the stopped one may still be
    // writing out its last bytes, and the server dies under it.
    onEachProgress([&] {
        if (form->Gauge1->Progress() >= (4 << 20)) {
            // Killing the server past 4 MiB breaks the second transfer mid-body.
            nginx.Kill();
        }
    });
    ClickDownload(nginx.Url("/file.bin"));
    EXPECT_EQ(form->Status->Caption(), "Error!  Stopped.  Ready.");
    // The second transfer resumed from the part file, so its first report is already past 1 MiB.
    EXPECT_GE(firstGauge, 1 << 20);
    EXPECT_EQ(ReadWholeFile(folder / "file.bin"), "the copy from before");
    const auto second = static_cast<std::int64_t>(std::filesystem::file_size(part));
    EXPECT_GE(second, 4 << 20);
    // The part holds at least 4 MiB, but not the whole body.
    EXPECT_LT(second, Size);

    // The third brings the rest.
    ASSERT_TRUE(nginx.Start());
    onEachProgress([] {});
    ClickDownload(nginx.Url("/file.bin"));
    EXPECT_EQ(form->Status->Caption(), "Done.");
    // The third transfer resumes exactly where the part file ended.
    EXPECT_EQ(firstGauge, second);
    EXPECT_EQ(form->Gauge1->Progress(), Size);
    // 8 MiB is 8192 Kb.
    EXPECT_EQ(form->Total->Caption(), "8192Kb");
    const std::string held = ReadWholeFile(folder / "file.bin");
    EXPECT_EQ(held.size(), body.size());
    EXPECT_TRUE(held == body);
    // Only the complete download replaces the old copy, and the part file is then removed.
    EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(TransferTest, ClosingDuringATransferWaitsForItsEnd) {
    TestServer server;
    server.Route("/slow.bin", {TS::Send(TS::Response(200, {"Content-Length: 6000"})),
                               TS::SendPattern(2000), TS::Pause(400ms), TS::SendPattern(4000)});
    delete form;
    // The form is recreated through CreateForm so that it is the main form.
    Application->CreateForm(form);  // the main form: closing it ends the program
    form->Edit1->SetText(server.Url("/slow.bin"));
    form->Edit2->SetText(folder.Path().string());
    bool visibleAfterClose = false;
    AtFirstProgress([&] {
        // Closing mid-transfer doesn't end the program at once: the window stays visible and the
        // application is only flagged to terminate.
        WidgetOf(*form)->close();  // the close box
        visibleAfterClose = WidgetOf(*form)->isVisible();
        EXPECT_TRUE(Application->Terminated());
    });
    // The Download click goes through the real tool button and is posted, so it runs inside
    // Application->Run.
    Application->Post([this] { WidgetOf<QToolButton>(*form->SpeedButton1)->click(); });

    Application->Run();  // ends once the transfer has

    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(std::filesystem::file_size(folder / "slow.bin"), 6000u);
}

TEST_F(TransferTest, ClosingAfterAStopEndsAtOnce) {
    TestServer server;
    server.Route("/stalls.bin", {TS::Send(TS::Response(200, {"Content-Length: 100000"})),
                                 TS::SendPattern(3000), TS::Stall()});
    delete form;
    Application->CreateForm(form);
    form->Edit1->SetText(server.Url("/stalls.bin"));
    form->Edit2->SetText(folder.Path().string());
    AtFirstProgress([&] {
        // Close, then a posted stop. The stop ends the transfer and so lets Run return.
        WidgetOf(*form)->close();
        Application->Post([this] { form->SpeedButton2->Click(); });
    });
    Application->Post([this] { WidgetOf<QToolButton>(*form->SpeedButton1)->click(); });

    Application->Run();  // the server never ends the body: only the stop lets this return

    // The status stays as the stop left it.
    EXPECT_EQ(form->Status->Caption(), "Copying...");
}

// Links shaped like those of real download hosts, clicked in the window: each file comes
// out under the name a browser gives it, and the status and figures say so.
TEST_F(TransferTest, LinksAreSavedAsABrowserSavesThem) {
    // Builds a 200 answer that names the file through Content-Disposition.
    const auto named = [](const std::string& disposition, const std::string& body) {
        return TS::Script{TS::Send(TS::Response(200,
                                                {"Content-Disposition: " + disposition,
                                                 "Content-Length: " + std::to_string(body.size())},
                                                body))};
    };
    // Builds a 302 redirect with an empty body.
    const auto redirect = [](const std::string& to) {
        return TS::Script{TS::Send(TS::Response(302, {"Location: " + to, "Content-Length: 0"}))};
    };
    TestServer server;
    server.Route("/projects/tool/files/tool-2.1.zip/download", redirect("/mirror/tool-2.1.zip"));
    server.Route("/mirror/tool-2.1.zip", TS::Ok("zip"));
    server.Route("/archive/refs/tags/v1.0.tar.gz", redirect("/codeload/v1.0"));
    server.Route("/codeload/v1.0",
                 {TS::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                           "Content-Disposition: attachment; filename=tool-1.0.tar.gz\r\n\r\n"
                           "3\r\ntgz\r\n0\r\n\r\n")});
    server.Route("/download.php?file=report.pdf",
                 named("attachment; filename=\"report.pdf\"", "pdf"));
    server.Route("/s/abc/holiday.zip?dl=1", TS::Ok("holiday"));
    // Both filename and filename* are given, and the expected name is the one from filename*.
    server.Route("/get?id=7", named("attachment; filename=\"resume.pdf\"; "
                                    "filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
                                    "cv"));
    server.Route("/Annual%20Report%202024.pdf", TS::Ok("annual"));
    server.Route("/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", TS::Ok("text"));
    server.Route("/file.bin", TS::Ok("bin"));
    server.Route("/file.bin?session=abc", TS::Ok("bin"));
    server.Route("/dir/", TS::Ok("index"));
    const struct {
        std::string path;
        std::string saved;
        std::string body;
    } cases[] = {
        {"/projects/tool/files/tool-2.1.zip/download", "tool-2.1.zip", "zip"},
        {"/archive/refs/tags/v1.0.tar.gz", "tool-1.0.tar.gz", "tgz"},
        {"/download.php?file=report.pdf", "report.pdf", "pdf"},
        {"/s/abc/holiday.zip?dl=1", "holiday.zip", "holiday"},
        {"/get?id=7", "r\xC3\xA9sum\xC3\xA9.pdf", "cv"},
        {"/Annual%20Report%202024.pdf", "Annual Report 2024.pdf", "annual"},
        {"/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "text"},
        {"/file.bin#section", "file.bin", "bin"},
        {"/file.bin?session=abc", "file.bin", "bin"},
        {"/dir/", "download", "index"},
    };
    // Redirects are followed and the final URL names the file. Content-Disposition overrides the
    // URL. Percent-escapes in the path are decoded. Query and fragment are dropped. A path ending
    // in / gives download.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reported;
        // Wraps the completion handler to capture the path it reports, then passes on to the
        // form's handler so the status still reaches Done.
        form->Http->OnCopired =
            TReadFinish(nullptr, [&](TObject* sender, std::int64_t size, const std::string& name) {
                reported = name;
                form->HttpCopired(sender, size, name);
            });

        ClickDownload(server.Url(c.path));

        EXPECT_EQ(form->Status->Caption(), "Done.");
        // The reported name is the full path in the target folder.
        EXPECT_EQ(reported, (folder / c.saved).string());
        EXPECT_EQ(ReadWholeFile(folder / c.saved), c.body);
    }
}
