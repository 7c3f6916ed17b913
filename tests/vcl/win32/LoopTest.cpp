// The application's loop over Win32: calls posted from other threads, threads that
// synchronise, timers, the title on the task bar, the error box and the folder dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "platform/vcl/win32/TWidget.h"
#include "platform/vcl/win32/Win32Text.h"
#include "tests/support/DispatchUntil.h"

using namespace vcl;
using namespace std::chrono_literals;

// Each posted call records its index, so the order in which the user interface thread runs them
// can be compared afterwards with the order in which the worker posted them.
TEST(Win32Loop, CallsPostedFromAWorkerRunOnTheUserInterfaceThreadInOrder) {
    constexpr int Plain = 2000;
    constexpr int Bounded = 3 * TApplication::MessageBacklog;  // the poster waits for room
    std::vector<int> seen;
    std::atomic<bool> allOnUiThread = true;
    std::jthread worker([&](std::stop_token stop) {
        for (int i = 0; i < Plain; ++i) {
            Application->Post([&, i] {
                // Once any call runs off the user interface thread this stays false, so a single
                // stray call is enough to fail the check below.
                allOnUiThread = allOnUiThread && Application->IsUserInterfaceThread();
                seen.push_back(i);
            });
        }
        // The bounded posts continue the same index sequence after the plain ones; a false return
        // from PostBounded fails the test from inside the worker.
        for (int i = Plain; i < Plain + Bounded; ++i) {
            ASSERT_TRUE(Application->PostBounded(
                {[&, i] {
                    allOnUiThread = allOnUiThread && Application->IsUserInterfaceThread();
                    seen.push_back(i);
                }},
                stop));
        }
    });
    // The posted calls run only while this thread dispatches, so seen is touched from here alone
    // as long as they land on the user interface thread.
    ASSERT_TRUE(DispatchUntil([&] { return seen.size() == Plain + Bounded; }, 60s));
    worker.join();
    for (int i = 0; i < Plain + Bounded; ++i) {
        // With Plain at 2000, seen[2000] must be the first bounded call, so the plain and bounded
        // posts have to share a single order.
        ASSERT_EQ(seen[i], i);
    }
    EXPECT_TRUE(allOnUiThread);
}

TEST(Win32Loop, HandleMessageSleepsUntilAWorkerPosts) {
    // Runs anything left over from earlier tests first, so the first wake below is for this test's
    // own post.
    Application->ProcessMessages();
    bool ran = false;
    std::jthread worker([] {
        std::this_thread::sleep_for(50ms);
        Application->Post([] {});
    });
    Application->Post([&] { ran = true; });
    // The first wake runs what is pending; the next HandleMessage sleeps until the
    // worker's post, and returns with it handled.
    while (!ran) {
        Application->HandleMessage();
    }
    FILETIME creation, exit, kernel, user;
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
    const auto cpu = [&] {
        GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
        // FILETIME splits a count of 100 ns units into high and low 32-bit halves; shifting and
        // or-ing rebuilds it, and user plus kernel time gives all the CPU this thread has used.
        return (static_cast<ULONGLONG>(user.dwHighDateTime) << 32 | user.dwLowDateTime) +
               (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime);
    };
    // The worker sleeps 50 ms before posting, so the next call has to wait; the limit of 30 ×
    // 10000 units is 30 ms of CPU.
    const ULONGLONG start = cpu();
    Application->HandleMessage();  // returns once the worker's call came
    worker.join();
    // A thread that spun for the 50 ms would have used them; a sleeping one, a few.
    EXPECT_LT(cpu() - start, 30ULL * 10000) << "in 100 ns units";
}

namespace {

class Counter : public TThread {
public:
    std::vector<std::string> log;

protected:
    // Each Synchronize hands its call to the user interface thread, so every entry should read
    // "ui", never "worker".
    void Execute() override {
        for (int i = 0; i < 3; ++i) {
            Synchronize([this, i] {
                log.push_back((Application->IsUserInterfaceThread() ? "ui " : "worker ") +
                              std::to_string(i));
            });
        }
    }
};

}  // namespace

TEST(Win32Thread, SynchronizeRunsOnTheUserInterfaceThreadAndOnThreadEndComesLast) {
    Counter thread;
    bool ended = false;
    // Appends to the same log as the synchronized calls, so the expected vector also checks that
    // the end event comes after all three.
    thread.OnThreadEnd = TNotifyEvent(nullptr, [&](TObject*) {
        thread.log.push_back("end");
        ended = true;
    });
    thread.Start();
    // The test expects the three synchronized calls to get through while this thread waits, since
    // all of them appear in the log.
    thread.WaitFor();
    EXPECT_TRUE(ended);
    const std::vector<std::string> expected{"ui 0", "ui 1", "ui 2", "end"};
    EXPECT_EQ(thread.log, expected);
}

TEST(Win32Timer, TicksWhileEnabledAndStopsWhenDisabled) {
    TForm form(nullptr);
    auto* timer = new TTimer(&form);
    int ticks = 0;
    timer->SetInterval(20);
    timer->OnTimer = TNotifyEvent(nullptr, [&](TObject*) {
        // The timer turns itself off from within its third tick.
        if (++ticks == 3) {
            timer->SetEnabled(false);
        }
    });
    ASSERT_TRUE(DispatchUntil([&] { return ticks >= 3; }, 30s));
    // Disabled: nothing more comes, whatever a loaded machine delays.
    bool later = false;
    // At 100 ms the marker spans five of the first timer's intervals, so once it fires, a timer
    // that was still running would have had time to tick again.
    auto* marker = new TTimer(&form);
    marker->SetInterval(100);
    marker->OnTimer = TNotifyEvent(nullptr, [&](TObject*) { later = true; });
    ASSERT_TRUE(DispatchUntil([&] { return later; }, 30s));
    EXPECT_EQ(ticks, 3);
}

TEST(Win32Application, TitleIsTheApplicationWindowsTextNotTheFormsCaption) {
    const std::string before = Application->Title();
    // The title sits on the application window, which owns every form, so it can show progress
    // apart from any form's caption.
    Application->SetTitle("42 % - HTTP Downloader");
    UpdateDisplaysNow();
    const HWND owner = ApplicationWindow();
    ASSERT_TRUE(owner);
    EXPECT_EQ(WindowText(owner), L"42 % - HTTP Downloader");
    TForm form(nullptr);
    form.SetCaption("Zelk HTTP Downloader");
    // The form's owner is the application window, so its caption is a separate window text from
    // the title.
    EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), owner);
    EXPECT_EQ(WindowText(form.Handle()), L"Zelk HTTP Downloader");
    // Restores the title that TestMain set, which the error box test later looks for.
    Application->SetTitle(before);
    UpdateDisplaysNow();
}

namespace {

// Finds a top-level window of this process by its exact text, or null.
HWND FindOwnWindow(const wchar_t* text) {
    // Carries the wanted text into the callback through the LPARAM and the match back out.
    struct Search {
        const wchar_t* text;
        HWND found;
    } search{text, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                WindowText(window) == s.text) {
                s.found = window;
                // Returning FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

// The dialog's own loop delivers our posted calls, so a worker's call can look for it
// and close it, as a user would.
TEST(Win32FolderDialog, OpensWithItsTitleModalToTheMainFormAndCancels) {
    TForm* form = nullptr;
    // Created through the application, so this form is the one the dialog is expected to disable
    // while it is open.
    Application->CreateForm(form);
    form->SetClientSize(532, 92);
    form->Show();
    std::atomic<bool> closed = false;
    std::atomic<bool> ownerDisabled = false;
    std::jthread closer([&](std::stop_token stop) {
        // The dialog may not exist yet, so the search is retried every 20 ms until it succeeds or
        // a stop is requested.
        while (!stop.stop_requested() && !closed) {
            std::this_thread::sleep_for(20ms);
            // Posting makes the search and the close run on the user interface thread, where the
            // dialog's own loop delivers them.
            Application->Post([&] {
                // Calls still queued after the close find closed set and do nothing.
                if (closed) {
                    return;
                }
                if (HWND dialog = FindWindowW(nullptr, L"Selecteer map")) {
                    // Read before WM_CLOSE, while the dialog is still up.
                    ownerDisabled = !IsWindowEnabled(form->Handle());
                    PostMessageW(dialog, WM_CLOSE, 0, 0);
                    closed = true;
                }
            });
        }
    });
    std::string folder = "unchanged";
    // Blocks in the dialog's modal loop until the posted WM_CLOSE cancels it.
    const bool chosen = SelectDirectory("Selecteer map", "", folder);
    // Without the stop request the worker would keep posting for as long as the dialog was never
    // found.
    closer.request_stop();
    closer.join();
    EXPECT_TRUE(closed) << "the dialog was found by its title";
    EXPECT_TRUE(ownerDisabled) << "the main form takes no input while it is open";
    EXPECT_FALSE(chosen);
    // A cancel clears the out parameter rather than leaving "unchanged" in place.
    EXPECT_EQ(folder, "");
    delete form;
}

TEST(Win32Application, ErrorBoxShowsTheMessageUnderTheTitle) {
    std::atomic<bool> seen = false;
    std::wstring caption, text;
    std::jthread closer([&](std::stop_token stop) {
        while (!stop.stop_requested() && !seen) {
            std::this_thread::sleep_for(20ms);
            // Unlike the folder test, the search runs on the worker itself; EnumWindows sees every
            // top-level window, whichever thread calls it.
            if (HWND box = FindOwnWindow(L"zelk-tests")) {
                caption = WindowText(box);
                // The message is the box's static text.
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM data) -> BOOL {
                        const std::wstring childText = WindowText(child);
                        // Only the child whose text contains the message's word is kept, so the
                        // box's buttons are skipped.
                        if (childText.find(L"disk") != std::wstring::npos) {
                            *reinterpret_cast<std::wstring*>(data) = childText;
                        }
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&text));
                seen = true;
                // IDOK through WM_COMMAND closes the box as a click on OK would, which lets
                // ShowException return.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
    });
    Application->ShowException(std::make_exception_ptr(std::runtime_error("The disk is full")));
    closer.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, L"zelk-tests");
    // The expected text ends with a period that the runtime_error message lacks.
    EXPECT_EQ(text, L"The disk is full.");
}
