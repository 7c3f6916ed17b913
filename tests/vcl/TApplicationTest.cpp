/*
 * Drives the one shared Application's message loop from tests. Calls posted from other threads run
 * on the user-interface thread in posting order. HandleMessage sleeps until a message arrives,
 * while ProcessMessages returns at once when nothing is pending. Droppable calls from an abandoned
 * source are discarded, and a call that throws is reported through OnException while the next call
 * still runs. Other tests cover the bounded poster's wait and stop, loops nested inside a call,
 * frame-clock animations and Run ending on Terminate. Since every test shares Application, the
 * tests drain what they post and put back any handler they replace.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/vcl/FrameClock.h"
#include "platform/vcl/TApplication.h"
#include "tests/support/DispatchUntil.h"

using namespace std::chrono_literals;
using vcl::Application;

// order and the flag are written only by the posted calls, which run on this thread, so they need
// no atomics. The poster is joined first, so all 10000 calls are queued before any of them runs.
TEST(TApplication, CallsPostedFromThreadsRunOnTheUserInterfaceThreadInOrder) {
    std::vector<int> order;
    bool allOnUserInterfaceThread = true;
    std::jthread poster([&] {
        for (int i = 0; i < 10000; ++i) {
            Application->Post([&, i] {
                allOnUserInterfaceThread &= Application->IsUserInterfaceThread();
                order.push_back(i);
            });
        }
    });
    poster.join();
    EXPECT_TRUE(DispatchUntil([&] { return order.size() == 10000; }));

    EXPECT_TRUE(allOnUserInterfaceThread);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(order[i], i);
    }
}

TEST(TApplication, HandleMessageSleepsUntilAMessageArrives) {
    bool ran = false;
    std::jthread poster([&] {
        std::this_thread::sleep_for(50ms);
        Application->Post([&] { ran = true; });
    });
    const auto started = std::chrono::steady_clock::now();
    while (!ran) {
        Application->HandleMessage();
    }
    // The loop can end only after the poster's 50 ms sleep; the 40 ms bound leaves room for a
    // coarse clock.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 40ms);
}

TEST(TApplication, ProcessMessagesReturnsAtOnceWhenNothingIsPending) {
    const auto started = std::chrono::steady_clock::now();
    Application->ProcessMessages();
    // With nothing queued ProcessMessages must not wait; one second is a generous ceiling.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

namespace {

// A message source the test abandons at will.
class Source : public vcl::MessageSource {
public:
    // Abandoned decides whether droppable calls still run. CallStarting and CallEnded bracket each
    // call of this source, so running counts the source's calls in progress.
    bool Abandoned() const override { return abandoned; }
    void CallStarting() override { ++running; }
    void CallEnded() override { --running; }

    bool abandoned = false;
    int running = 0;
};

}  // namespace

TEST(TApplication, DroppableCallOfAnAbandonedSourceIsDropped) {
    Source source;
    std::vector<int> ran;
    int runningDuringCall = 0;
    // Post takes the call, its source and whether it may be dropped. Call 1 is droppable and is
    // dropped; call 2 is not, so it still runs from the abandoned source.
    Application->Post({[&] { ran.push_back(1); }, &source, true});
    Application->Post({[&] { ran.push_back(2); }, &source, false});
    Application->Post([&] {
        ran.push_back(3);
        runningDuringCall = source.running;
    });
    // The source is abandoned only after posting, so the check is made when a call is dispatched,
    // not when it is posted.
    source.abandoned = true;
    Application->ProcessMessages();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    EXPECT_EQ(source.running, 0);
    EXPECT_EQ(runningDuringCall, 0);  // a call without a source counts for none
}

TEST(TApplication, ExceptionLeavingACallIsReportedAndTheNextCallRuns) {
    std::vector<std::string> reported;
    // The handler is saved and restored because Application, and with it OnException, outlives
    // this test.
    const vcl::TExceptionEvent previousReport = Application->OnException;
    Application->OnException =
        vcl::TExceptionEvent(nullptr, [&](vcl::TObject*, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                // Only std::exception texts are collected; the thrown runtime_error's "handler
                // failed" is the one expected.
                reported.push_back(error.what());
            }
        });
    bool nextRan = false;
    Application->Post([] { throw std::runtime_error("handler failed"); });
    Application->Post([&] { nextRan = true; });
    Application->ProcessMessages();
    Application->OnException = previousReport;

    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
    EXPECT_TRUE(nextRan);
}

TEST(TApplication, BoundedPosterWaitsForRoomAndGivesUpWhenStopped) {
    // posted - ran is the number of calls queued but not yet run. The poster blocks inside
    // PostBounded once that reaches the backlog.
    constexpr int Backlog = int(vcl::TApplication::MessageBacklog);
    std::stop_source stop;
    std::atomic<int> posted = 0;
    int ran = 0;
    std::jthread poster([&] {
        while (Application->PostBounded({[&] { ++ran; }}, stop.get_token())) {
            ++posted;
        }
    });
    // The poster fills the backlog, then waits for room; each dispatch makes room again.
    for (int round = 0; round < 3; ++round) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waits up to 10 s for the poster to fill the backlog. The extra 20 ms then gives an
        // overfilling poster time to show up in the count.
        while (posted - ran < Backlog && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(posted - ran, Backlog);
        Application->ProcessMessages();
    }
    EXPECT_GE(ran, 3 * Backlog);

    // A stop request makes the blocked PostBounded return false, ending the poster's loop. The
    // last ProcessMessages runs what is still queued while ran, which those calls capture by
    // reference, is alive.
    stop.request_stop();
    poster.join();  // the stop ends the wait
    Application->ProcessMessages();
}

TEST(TApplication, LoopNestedInACallKeepsThePostingOrder) {
    std::vector<int> order;
    Application->Post([&] {
        order.push_back(1);
        // Whatever this nested loop dispatches, calls 2 and 3 must still run after call 1 and in
        // their posting order.
        Application->HandleMessage();  // a nested loop, as a waiting handler runs one
    });
    Application->Post([&] { order.push_back(2); });
    Application->Post([&] { order.push_back(3); });
    Application->ProcessMessages();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The frame clock keeps ticking for animations alone, a step each tick, until they go;
// a step may end its own animation.
TEST(TApplication, AnimationsStepAtEachFrameUntilTheyGo) {
    vcl::FrameClock* clock = vcl::FrameClock::Current();
    ASSERT_NE(clock, nullptr);
    int steps = 0;
    int onceSteps = 0;
    // Animations are held in optionals so the test can end them with reset; destroying an
    // Animation removes its step, as the Animations count shows.
    std::optional<vcl::FrameClock::Animation> counting(clock->Animate([&] { ++steps; }));
    std::optional<vcl::FrameClock::Animation> once;
    // This step resets its own optional, destroying the very Animation being stepped; the clock
    // must survive that and never step it again.
    once.emplace(clock->Animate([&] {
        ++onceSteps;
        once.reset();
    }));
    EXPECT_EQ(clock->Animations(), 2u);

    ASSERT_TRUE(DispatchUntil([&] { return steps >= 3; }));
    EXPECT_EQ(onceSteps, 1);
    EXPECT_EQ(clock->Animations(), 1u);

    counting.reset();
    EXPECT_EQ(clock->Animations(), 0u);
    const int stepsAtEnd = steps;
    // With no animations left, a further dispatch must not step anything.
    Application->ProcessMessages();
    EXPECT_EQ(steps, stepsAtEnd);
}

TEST(TApplication, RunEndsOnceTerminateIsCalled) {
    // Terminate is posted so that it runs from inside Run's own loop; Run then returns and
    // Terminated stays true.
    Application->Post([] { Application->Terminate(); });
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
}
