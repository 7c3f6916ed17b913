#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/vcl/MessageQueue.h"

using vcl::MessageQueue;

namespace {

const auto Rethrow = [](std::exception_ptr e) { std::rethrow_exception(e); };

}  // namespace

TEST(MessageQueue, DispatchNestedInACallRunsTheRestAndKeepsTheWakeUpsComing) {
    int wakes = 0;
    MessageQueue queue([&] { ++wakes; }, [] {}, 16);
    std::vector<char> ran;
    queue.Post({[&] {
        ran.push_back('A');
        queue.Post({[&] { ran.push_back('C'); }});
        // A loop nested in this call, woken for C: it finishes the batch, then C.
        queue.DispatchPending(Rethrow);
    }});
    queue.Post({[&] { ran.push_back('B'); }});
    EXPECT_EQ(wakes, 1);

    EXPECT_TRUE(queue.DispatchPending(Rethrow));

    EXPECT_EQ(ran, (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_FALSE(queue.DispatchPending(Rethrow));  // nothing is left
    const int before = wakes;
    queue.Post({[] {}});
    EXPECT_EQ(wakes, before + 1);  // a wake-up that was used up is asked for again
}

TEST(MessageQueue, ReportThatThrowsDoesNotStopTheDispatch) {
    MessageQueue queue([] {}, [] {}, 16);
    bool secondRan = false;
    queue.Post({[] { throw 1; }});
    queue.Post({[&] { secondRan = true; }});
    queue.DispatchPending([](std::exception_ptr) { throw 2; });
    EXPECT_TRUE(secondRan);
}

// Reports wait for the screen's next frame: the first after a dispatch asks for it,
// the rest go with it. A plain post wakes at once, and takes the waiting reports along.
TEST(MessageQueue, ReportsWakeForTheFrameAndPlainPostsWakeAtOnce) {
    int wakesNow = 0;
    int wakesForFrame = 0;
    MessageQueue queue([&] { ++wakesNow; }, [&] { ++wakesForFrame; }, 16);
    const std::stop_token never;
    std::vector<int> ran;
    int next = 0;
    const auto report = [&] {
        ASSERT_TRUE(queue.PostBounded({[&, n = next++] { ran.push_back(n); }}, never));
    };
    const auto post = [&] { queue.Post({[&, n = next++] { ran.push_back(n); }}); };

    report();
    report();
    report();
    EXPECT_EQ(wakesForFrame, 1);
    EXPECT_EQ(wakesNow, 0);
    post();
    post();
    report();  // the dispatch that is on its way takes it
    EXPECT_EQ(wakesNow, 1);
    EXPECT_EQ(wakesForFrame, 1);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    EXPECT_FALSE(queue.DispatchPending(Rethrow));  // a frame that finds nothing
    report();
    EXPECT_EQ(wakesForFrame, 2);  // a wake-up that was used up is asked for again
    post();
    EXPECT_EQ(wakesNow, 2);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran.size(), 8u);
}

// Half the backlog does not wait for the frame: it wakes the user-interface thread at
// once. A poster that finds the backlog full waits until a dispatch has made room.
TEST(MessageQueue, HalfTheBacklogWakesAtOnceAndAFullOneHoldsItsPoster) {
    std::atomic<int> wakesNow = 0;
    int wakesForFrame = 0;
    MessageQueue queue([&] { ++wakesNow; }, [&] { ++wakesForFrame; }, 4);
    const std::stop_token never;
    std::vector<int> ran;
    const auto report = [&](int n) {
        return queue.PostBounded({[&ran, n] { ran.push_back(n); }}, never);
    };
    ASSERT_TRUE(report(0));
    EXPECT_EQ(wakesForFrame, 1);
    EXPECT_EQ(wakesNow, 0);
    ASSERT_TRUE(report(1));
    EXPECT_EQ(wakesNow, 1);
    ASSERT_TRUE(report(2));
    ASSERT_TRUE(report(3));
    EXPECT_EQ(wakesNow, 1);  // one wake-up covers the batch

    std::atomic<bool> posted = false;
    std::jthread poster([&] {
        EXPECT_TRUE(report(4));
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(posted) << "a full backlog let a report in";
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    poster.join();
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}
