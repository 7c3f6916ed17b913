// The calling thread's stop request, as the platform calls watch it.
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>
#include <vector>

#include "platform/base/StopToken.h"

TEST(StopToken, ScopesNestAndLeaveTheThreadAsTheyFoundIt) {
    EXPECT_FALSE(platform::CurrentStopToken().stop_possible());
    std::stop_source outer;
    std::stop_source inner;
    {
        const platform::ScopedStopToken outerScope(outer.get_token());
        {
            const platform::ScopedStopToken innerScope(inner.get_token());
            inner.request_stop();
            EXPECT_TRUE(platform::CurrentStopToken().stop_requested());
        }
        EXPECT_TRUE(platform::CurrentStopToken().stop_possible());
        EXPECT_FALSE(platform::CurrentStopToken().stop_requested());
    }
    EXPECT_FALSE(platform::CurrentStopToken().stop_possible());
}

// Every worker takes a stop token for its body and ends. A thread's thread_local
// variables may be gone before their destructors run (mingw-w64 frees them first), so
// what the thread kept must need none; under Wine's heap checks a destructor that ran
// on freed memory crashes this test.
TEST(StopToken, ThreadsThatTookOneEndCleanly) {
    std::stop_source source;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&source] {
            const platform::ScopedStopToken scope(source.get_token());
            EXPECT_TRUE(platform::CurrentStopToken().stop_possible());
        });
    }
    threads.clear();
    source.request_stop();
}
