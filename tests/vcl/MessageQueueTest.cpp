#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/MessageQueue.h"

using vcl::MessageQueue;

namespace {

const auto Rethrow = [](std::exception_ptr e) { std::rethrow_exception(e); };

}  // namespace

TEST(MessageQueue, DispatchNestedInACallRunsTheRestAndKeepsTheWakeUpsComing) {
    int wakes = 0;
    MessageQueue queue([&] { ++wakes; }, 16);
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
    EXPECT_TRUE(queue.Empty());
    const int before = wakes;
    queue.Post({[] {}});
    EXPECT_EQ(wakes, before + 1);  // a wake-up that was used up is asked for again
}

TEST(MessageQueue, ReportThatThrowsDoesNotStopTheDispatch) {
    MessageQueue queue([] {}, 16);
    bool secondRan = false;
    queue.Post({[] { throw 1; }});
    queue.Post({[&] { secondRan = true; }});
    queue.DispatchPending([](std::exception_ptr) { throw 2; });
    EXPECT_TRUE(secondRan);
}
