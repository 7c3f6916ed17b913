#include <gtest/gtest.h>

#include <stop_token>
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

// A stream of bounded posts wakes the user-interface thread once; after that each
// dispatch asks for the next one later, until a later dispatch finds nothing.
TEST(MessageQueue, BoundedStreamIsPacedUntilItsBacklogFillsHalfTheCapacity) {
    int wakes = 0;
    int pacedWakes = 0;
    MessageQueue queue([&] { ++wakes; }, [&] { ++pacedWakes; }, 16);
    const std::stop_token never;
    int ran = 0;
    const auto postBounded = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(queue.PostBounded({[&] { ++ran; }}, never));
        }
    };

    postBounded(3);
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(pacedWakes, 1);

    postBounded(7);  // below half the capacity: they wait for the paced dispatch
    EXPECT_EQ(wakes, 1);
    postBounded(1);  // the eighth fills half
    EXPECT_EQ(wakes, 2);
    postBounded(2);
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran, 13);
    EXPECT_EQ(pacedWakes, 2);

    queue.Post({[&] { ++ran; }});  // a plain post does not wait
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(pacedWakes, 2);  // that batch held no bounded post

    // The paced dispatch that finds nothing ends the pacing.
    EXPECT_FALSE(queue.DispatchPending(Rethrow));
    postBounded(1);
    EXPECT_EQ(wakes, 4);
    EXPECT_TRUE(queue.DispatchPending(Rethrow));
    EXPECT_EQ(ran, 15);
}
