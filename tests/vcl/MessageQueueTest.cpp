#include <gtest/gtest.h>

#include <atomic>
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

// A poster that finds the backlog full does not wait for the frame: it wakes the
// user-interface thread at once and goes on once a dispatch has made room.
TEST(MessageQueue, FullBacklogWakesAtOnceAndItsPosterWaitsForRoom) {
    std::atomic<int> wakesNow = 0;
    MessageQueue queue([&] { ++wakesNow; }, [] {}, 4);
    const std::stop_token never;
    std::vector<int> ran;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.PostBounded({[&ran, i] { ran.push_back(i); }}, never));
    }
    EXPECT_EQ(wakesNow, 0);
    std::jthread poster(
        [&] { EXPECT_TRUE(queue.PostBounded({[&ran] { ran.push_back(4); }}, never)); });
    while (wakesNow == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    poster.join();
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}
