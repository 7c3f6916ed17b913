// The reader component over the scripted Internet backend: its events, its one
// transfer at a time, and its destruction while a transfer runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpreader/THttpReader.h"
#include "httpreader/THttpReaderThread.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/HostRules.h"
#include "tests/support/ScriptedInternet.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using vcl::Application;
using vcl::TObject;

namespace {

// The length is passed as text so it can disagree with the chunks: "100" with {"a", "b"} gives a
// transfer that never completes, and an empty chunk list suits scripts that fail on send.
ScriptedInternet::Script Answer(const char* length, std::vector<std::string> chunks) {
    ScriptedInternet::Script script;
    script.responseLines = {"HTTP/1.0 200 OK", std::string("Content-Length: ") + length};
    script.bodyChunks = std::move(chunks);
    return script;
}

// Writes down every event of a reader, in order: "progress 3/5", "copied 5", "error".
struct Recorder {
    // Each handler appends its event, ANDs into a flag whether it ran on the user interface
    // thread, then runs the optional hook; the lambdas capture this and the reader, so the
    // Recorder must stay in place and the reader outlive it.
    explicit Recorder(THttpReader& reader) {
        reader.OnProgress = TReadProgress(nullptr, [this](TObject* sender, std::int64_t total,
                                                          std::int64_t readed, const std::string&) {
            events.push_back("progress " + std::to_string(readed) + "/" + std::to_string(total));
            onUserInterfaceThread &= Application->IsUserInterfaceThread();
            lastProgressSender = sender;
            if (onProgress)
                onProgress();
        });
        reader.OnCopired = TReadFinish(
            nullptr, [this, &reader](TObject* sender, std::int64_t size, const std::string& file) {
                events.push_back("copied " + std::to_string(size));
                onUserInterfaceThread &= Application->IsUserInterfaceThread();
                // Outcome events must name the reader as sender; for progress the sender is only
                // kept, since it comes from elsewhere.
                senderWasReader &= sender == &reader;
                fileName = file;
                if (onOutcome)
                    onOutcome();
            });
        reader.OnError = vcl::TNotifyEvent(nullptr, [this, &reader](TObject* sender) {
            events.push_back("error");
            onUserInterfaceThread &= Application->IsUserInterfaceThread();
            senderWasReader &= sender == &reader;
            if (onOutcome)
                onOutcome();
        });
    }

    std::vector<std::string> events;
    // Both flags start true and are only ever ANDed, so one bad call leaves them false for good.
    bool onUserInterfaceThread = true;
    bool senderWasReader = true;
    TObject* lastProgressSender = nullptr;
    std::string fileName;
    std::function<void()> onProgress;
    std::function<void()> onOutcome;
};

using Events = std::vector<std::string>;

// A reader with every event recorded, set to fetch "http://host/file" into a fresh folder.
class ReaderTest : public testing::Test {
protected:
    // Members are built in declaration order: the folder exists before the constructor uses it,
    // and the recorder binds to an already built reader.
    ReaderTest() {
        reader.URL = "http://host/file";
        reader.SetLocalPath(dir.Path().string());
    }

    // Each test installs its script before Read; the scripted backend then lives until the fixture
    // ends.
    void Serve(const ScriptedInternet::Script& script) { internet.emplace(script); }

    TempDir dir;
    THttpReader reader{nullptr};
    Recorder recorder{reader};
    std::optional<ScriptedInternet> internet;
};

}  // namespace

// A folder gains '/' unless it already ends with one, and an empty path stays empty; setting
// "something else" first shows the second call replaces it. Off Windows a backslash is no
// separator, so "C:\data\" becomes "C:\data\/".
TEST(THttpReader, LocalPathSetterEndsAFolderWithTheSeparator) {
    // Windows ends a folder with a backslash, and takes a slash as a separator too.
    const struct {
        const char* written;
        const char* stored;
        const char* onWindows = nullptr;
    } cases[] = {
        {"/home/u/Downloads", "/home/u/Downloads/", "/home/u/Downloads\\"},
        {"/home/u/Downloads/", "/home/u/Downloads/"},
        {"", ""},
        {"/", "/"},
        {"C:\\data\\", "C:\\data\\/", "C:\\data\\"},
        {"C:\\data", "C:\\data/", "C:\\data\\"},
        {"C:/data/", "C:/data/"},
        {"relative", "relative/", "relative\\"},
    };
    for (const auto& c : cases) {
        THttpReader reader(nullptr);
        reader.SetLocalPath("something else");
        reader.SetLocalPath(c.written);
        EXPECT_EQ(reader.LocalPath(), ForHost(c.stored, c.onWindows)) << c.written;
    }
}

// With length 5 and chunks "abc" and "de", each chunk brings a report of the running count, 3 then
// 5, before a single "copied 5"; the file is the folder plus the URL's last segment, and the
// worker is gone once Read returns.
TEST_F(ReaderTest, ReportsProgressThenExactlyOneOutcomeOnTheUserInterfaceThread) {
    Serve(Answer("5", {"abc", "de"}));

    EXPECT_TRUE(reader.Read());

    EXPECT_EQ(recorder.events, (Events{"progress 3/5", "progress 5/5", "copied 5"}));
    EXPECT_TRUE(recorder.onUserInterfaceThread);
    EXPECT_TRUE(recorder.senderWasReader);
    EXPECT_NE(recorder.lastProgressSender, &reader);  // progress comes from the worker
    EXPECT_EQ(recorder.fileName, dir.Folder() + "file");
    EXPECT_TRUE(reader.Succeeded());
    EXPECT_EQ(reader.ReaderThread(), nullptr);
}

// A failed send raises no progress at all, only the one error.
TEST_F(ReaderTest, FailedTransferRaisesOnlyOnError) {
    ScriptedInternet::Script script = Answer("5", {});
    script.sendFails = true;
    Serve(script);

    EXPECT_FALSE(reader.Read());

    EXPECT_EQ(recorder.events, Events{"error"});
    EXPECT_FALSE(reader.Succeeded());
}

// Two progress calls and one outcome each try Read, and all three are refused; the events are
// unchanged, so a refused Read raises nothing.
TEST_F(ReaderTest, ReadIsRefusedWhileATransferRunsEvenFromItsOwnHandlers) {
    Serve(Answer("2", {"a", "b"}));
    std::vector<bool> nestedReads;
    recorder.onProgress = [&] { nestedReads.push_back(reader.Read()); };
    recorder.onOutcome = [&] { nestedReads.push_back(reader.Read()); };

    EXPECT_TRUE(reader.Read());

    EXPECT_EQ(nestedReads, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(recorder.events, (Events{"progress 1/2", "progress 2/2", "copied 2"}));
}

// The swap runs at the first report: the second report still reaches the recorder, but the outcome
// goes to the new handler, so "copied 2" is missing and lateCopied is 1.
TEST_F(ReaderTest, HandlersChangedDuringATransferFollowTheirOwnRules) {
    Serve(Answer("2", {"a", "b"}));
    int lateProgress = 0;
    int lateCopied = 0;
    recorder.onProgress = [&] {
        // A new OnProgress does not reach the running transfer; a new OnCopired does.
        reader.OnProgress = TReadProgress(nullptr, [&](TObject*, std::int64_t, std::int64_t,
                                                       const std::string&) { ++lateProgress; });
        reader.OnCopired =
            TReadFinish(nullptr, [&](TObject*, std::int64_t, const std::string&) { ++lateCopied; });
    };

    EXPECT_TRUE(reader.Read());

    EXPECT_EQ(recorder.events, (Events{"progress 1/2", "progress 2/2"}));
    EXPECT_EQ(lateProgress, 0);
    EXPECT_EQ(lateCopied, 1);
}

// The exception reaches Application->OnException exactly once, and Read still returns the
// transfer's success.
TEST_F(ReaderTest, OutcomeHandlerThatThrowsStillEndsRead) {
    Serve(Answer("1", {"a"}));
    recorder.onOutcome = [] { throw std::runtime_error("handler failed"); };
    int reported = 0;
    const vcl::TExceptionEvent previousReport = Application->OnException;
    Application->OnException =
        vcl::TExceptionEvent(nullptr, [&](TObject*, std::exception_ptr) { ++reported; });

    EXPECT_TRUE(reader.Read());
    // Restored at once, so the handler that counts into a local does not outlive this test.
    Application->OnException = previousReport;

    EXPECT_EQ(reported, 1);
    EXPECT_EQ(reader.ReaderThread(), nullptr);
}

// The first handler dispatches until the worker is cleared, so the rest of the transfer is handled
// inside it; the events keep their order all the same.
TEST_F(ReaderTest, ProgressHandlerThatDispatchesMessagesMaySeeTheTransferEnd) {
    Serve(Answer("2", {"a", "b"}));
    recorder.onProgress = [&] {
        // Dispatching here lets the worker's end be handled inside this handler.
        while (reader.ReaderThread()) {
            Application->ProcessMessages();
        }
    };

    EXPECT_TRUE(reader.Read());

    EXPECT_EQ(recorder.events, (Events{"progress 1/2", "progress 2/2", "copied 2"}));
}

// The read blocks after "a" until the worker is stopped; stopping it from the first report turns
// the outcome into an error.
TEST_F(ReaderTest, WorkerStoppedFromOutsideEndsTheTransferAsAFailure) {
    ScriptedInternet::Script script = Answer("100", {"a"});
    script.readBlocksUntilStopped = true;
    Serve(script);
    recorder.onProgress = [&] { reader.ReaderThread()->Terminate(); };

    EXPECT_FALSE(reader.Read());

    EXPECT_EQ(recorder.events, (Events{"progress 1/100", "error"}));
    EXPECT_EQ(reader.ReaderThread(), nullptr);
}

// No handlers are set, and one reader runs twice; the second transfer fails at send and leaves the
// first one's file with "one".
TEST(THttpReader, RunsWithoutHandlersAndTwiceInARow) {
    TempDir dir;
    THttpReader reader(nullptr);
    reader.URL = "http://host/file";
    reader.SetLocalPath(dir.Path().string());
    {
        ScriptedInternet internet(Answer("3", {"one"}));
        EXPECT_TRUE(reader.Read());
    }
    {
        ScriptedInternet::Script failing = Answer("3", {});
        failing.sendFails = true;
        ScriptedInternet internet(failing);
        EXPECT_FALSE(reader.Read());
        EXPECT_FALSE(reader.Succeeded());
    }
    EXPECT_EQ(ReadWholeFile(dir / "file"), "one");
}

// A quit request made during the transfer does not cut Read short; it still runs to "copied 2".
TEST_F(ReaderTest, ReadWaitsForTheTransferEvenWhenTheApplicationIsAskedToQuit) {
    Serve(Answer("2", {"a", "b"}));
    recorder.onProgress = [] { Application->Terminate(); };

    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(recorder.events.back(), "copied 2");
}

// The reader is deleted from a posted message while Read runs; Read must return false within five
// seconds, and the owner's count of 0 shows the reader left it.
TEST(THttpReader, DestroyingTheReaderDuringReadAbandonsTheTransfer) {
    TempDir dir;
    ScriptedInternet::Script script = Answer("100", {"a", "b"});
    script.readBlocksUntilStopped = true;  // then the network goes quiet
    ScriptedInternet internet(script);
    vcl::TComponent owner(nullptr);
    auto* reader = new THttpReader(&owner);
    Recorder recorder(*reader);
    reader->URL = "http://host/file";
    reader->SetLocalPath(dir.Path().string());
    // The stop button: once the data has stopped coming, the reader goes.
    recorder.onProgress = [&] {
        // At the second report both chunks have arrived and the next read blocks.
        if (recorder.events.size() == 2) {
            Application->Post([&] { delete reader; });
        }
    };

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader->Read());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(recorder.events, (Events{"progress 1/100", "progress 2/100"}));
    // The worker ends by itself and its end is not handled; the part keeps what came.
    vcl::TThread::TerminateAllAndWait();
    // After every thread has ended, no event beyond the two reports reached the recorder.
    EXPECT_EQ(recorder.events.size(), 2u);
    // What arrived stays in the part file and is never moved to the final name.
    EXPECT_EQ(ReadWholeFile(dir / "file.part"), "ab");
    EXPECT_FALSE(std::filesystem::exists(dir / "file"));
}
