// The pure parts of fetching one file in ranges: the set of ranges on disk and its
// stored form, who fetches what, what an answer to a ranged request is, and how many
// connections run.
#include <gtest/gtest.h>

#include <chrono>

#include "httpreader/ByteRanges.h"
#include "httpreader/ConnectionPlanner.h"
#include "httpreader/RangeAnswer.h"
#include "httpreader/RangePlan.h"

using Range = ByteRanges::Range;
using namespace std::chrono_literals;

TEST(ByteRanges, MergesWhatTouchesOrOverlapsAndRemovesInsideARange) {
    ByteRanges set;
    set.Add(10, 20);
    set.Add(30, 40);
    set.Add(20, 25);  // touches the first
    set.Add(0, 0);    // empty
    EXPECT_EQ(set.Ranges(), (std::vector<Range>{{10, 25}, {30, 40}}));
    set.Add(24, 31);  // bridges both
    EXPECT_EQ(set.Ranges(), (std::vector<Range>{{10, 40}}));
    set.Add(0, 5);
    set.Remove(12, 14);
    EXPECT_EQ(set.Ranges(), (std::vector<Range>{{0, 5}, {10, 12}, {14, 40}}));
    EXPECT_EQ(set.Size(), 33);
    EXPECT_EQ(set.Gaps(50).Ranges(), (std::vector<Range>{{5, 10}, {12, 14}, {40, 50}}));
    EXPECT_TRUE(ByteRanges().Gaps(0).Empty());
}

TEST(ByteRanges, KeepsItsMapAsHttpWritesRangesAndTrustsNothingElse) {
    const ByteRanges set({{0, 1048576}, {2097152, 3000000}});
    EXPECT_EQ(set.Text(), "0-1048575,2097152-2999999");
    EXPECT_EQ(ByteRanges::Parse(set.Text(), 3000000), set);
    EXPECT_EQ(ByteRanges::Parse("", 10), ByteRanges());

    struct Case {
        const char* text;
        std::int64_t total;
    };
    const Case untrusted[] = {
        {"0-10", 10},     // past the end
        {"5-3", 10},      // backwards
        {"4-6,0-2", 10},  // out of order
        {"0-2,3-5", 10},  // touching: would have been one
        {"0-2,2-5", 10},  // overlapping
        {"0-2,", 10},     // a trailing comma
        {",0-2", 10},     // a leading one
        {"0-", 10},       // no last byte
        {"-2", 10},       // no first byte
        {"a-b", 10},      // not numbers
        {"0 -2", 10},     // a space
        {"0-2;3-4", 10},  // another separator
        {"1-1", 1},       // a file of one byte has no byte 1
        {"0-99999999999999999999", 10},
    };
    for (const Case& c : untrusted) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ByteRanges::Parse(c.text, c.total));
    }
}

TEST(RangePlan, HandsOutWhatNobodyFetchesThenSplitsTheLargestSegmentWithoutSharingAByte) {
    constexpr std::int64_t MiB = 1 << 20;
    RangePlan plan(16 * MiB, ByteRanges({{0, 4 * MiB}}));
    const auto first = plan.TakeAt(4 * MiB);
    ASSERT_TRUE(first);
    EXPECT_EQ(plan.Get(*first).End, 16 * MiB);
    EXPECT_FALSE(plan.TakeAt(0));  // on disk already

    // The second takes the back half of the first's rest, which is shortened first.
    const auto second = plan.Take(MiB);
    ASSERT_TRUE(second);
    EXPECT_EQ(plan.Get(*first).End, 10 * MiB);
    EXPECT_EQ(plan.Get(*second).Next, 10 * MiB);
    EXPECT_EQ(plan.Get(*second).End, 16 * MiB);

    // A claim never passes the segment's end, wherever that has moved meanwhile.
    EXPECT_EQ(plan.Claim(*first, 5 * MiB), (Range{4 * MiB, 9 * MiB}));
    plan.Written(4 * MiB, 9 * MiB);
    EXPECT_EQ(plan.Claim(*first, 2 * MiB), (Range{9 * MiB, 10 * MiB}));
    EXPECT_EQ(plan.Claim(*first, 1), (Range{10 * MiB, 10 * MiB}));
    plan.Written(9 * MiB, 10 * MiB);
    plan.Release(*first);

    // A connection that ends early gives back what it did not fetch, and that goes out
    // before any split.
    plan.Claim(*second, MiB);
    plan.Written(10 * MiB, 11 * MiB);
    plan.Release(*second);
    EXPECT_EQ(plan.Unassigned().Ranges(), (std::vector<Range>{{11 * MiB, 16 * MiB}}));
    const auto third = plan.Take(MiB);
    ASSERT_TRUE(third);
    EXPECT_EQ(plan.Get(*third).Next, 11 * MiB);
    EXPECT_TRUE(plan.Unassigned().Empty());

    // Halves smaller than the least range are not worth a connection.
    plan.Claim(*third, 4 * MiB - 10);
    plan.Written(11 * MiB, 15 * MiB - 10);
    EXPECT_FALSE(plan.Take(MiB));
    EXPECT_EQ(plan.Left(*third), MiB + 10);
    plan.Claim(*third, MiB + 10);
    plan.Written(15 * MiB - 10, 16 * MiB);
    EXPECT_TRUE(plan.Complete());
}

TEST(RangePlan, EightConnectionsOnOneFileGetAnEighthEach) {
    constexpr std::int64_t Total = 8 << 20;
    RangePlan plan(Total, {});
    ASSERT_TRUE(plan.TakeAt(0));
    for (int i = 1; i < 8; ++i) {
        ASSERT_TRUE(plan.Take(1 << 20));
    }
    for (int id = 0; id < 8; ++id) {
        EXPECT_EQ(plan.Get(id).Left(), Total / 8) << id;
    }
    EXPECT_FALSE(plan.Take(1 << 20));
}

TEST(RangeAnswer, OnlyExactlyTheRangeAskedForOfTheSameVersionIsWritten) {
    const RangeAsked asked{100, 199, 1000, "\"v1\""};
    EXPECT_EQ(RangeAskedHeaders(asked), "Range: bytes=100-199\r\nIf-Range: \"v1\"\r\n");
    const ContentRange exact{100, 199, 1000};
    struct Case {
        const char* what;
        int status;
        const char* validator;
        std::optional<ContentRange> range;
        std::optional<std::int64_t> length;
        RangeAnswer answer;
    };
    const Case cases[] = {
        {"the range asked for", 206, "\"v1\"", exact, 100, RangeAnswer::Fits},
        {"without a length", 206, "\"v1\"", exact, std::nullopt, RangeAnswer::Fits},
        {"the whole file", 200, "\"v1\"", std::nullopt, 1000, RangeAnswer::NotTheRange},
        {"another first byte", 206, "\"v1\"", ContentRange{101, 199, 1000}, 99,
         RangeAnswer::NotTheRange},
        {"a longer range", 206, "\"v1\"", ContentRange{100, 299, 1000}, 200,
         RangeAnswer::NotTheRange},
        {"another total", 206, "\"v1\"", ContentRange{100, 199, 1001}, 100,
         RangeAnswer::NotTheRange},
        {"a length that differs", 206, "\"v1\"", exact, 99, RangeAnswer::NotTheRange},
        {"no Content-Range", 206, "\"v1\"", std::nullopt, 100, RangeAnswer::NotTheRange},
        {"no version named", 206, "", exact, 100, RangeAnswer::NotTheRange},
        {"another version, whole", 200, "\"v2\"", std::nullopt, 1000, RangeAnswer::Changed},
        {"another version, the range", 206, "\"v2\"", exact, 100, RangeAnswer::Changed},
        {"unsatisfiable", 416, "", std::nullopt, 0, RangeAnswer::Unsatisfiable},
        {"too many requests", 429, "", std::nullopt, 0, RangeAnswer::Busy},
        {"unavailable", 503, "", std::nullopt, 0, RangeAnswer::Busy},
        {"not found", 404, "", std::nullopt, 0, RangeAnswer::Failed},
        {"a redirect left", 302, "", std::nullopt, 0, RangeAnswer::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JudgeRangeAnswer(asked, c.status, c.validator, c.range, c.length), c.answer);
    }
}

namespace {

using Clock = ConnectionPlanner::Clock;
constexpr std::int64_t MiB = 1 << 20;

// Plays a planner through a transfer in which every connection brings `perConnection`
// bytes a second, and all of them together no more than `line`: the counts it wants
// along the way, in steps of 40 ms, until it settles.
int SettledCount(int maximum, double perConnection, double line, std::int64_t size) {
    const Clock::time_point start{};
    ConnectionPlanner planner(maximum, start);
    double received = 0;
    int running = 1;
    for (auto now = start + 40ms; now < start + 5s; now += 40ms) {
        received += std::min(perConnection * running, line) * 0.04;  // since the last step
        running = planner.Wanted(now, static_cast<std::int64_t>(received),
                                 size - static_cast<std::int64_t>(received), running);
    }
    return running;
}

}  // namespace

TEST(ConnectionPlanner, KeepsWhatTheServerAndTheLineCarry) {
    struct Case {
        const char* what;
        int maximum;
        double perConnection;
        double line;
        std::int64_t size;
        int settled;
    };
    const Case cases[] = {
        {"each connection capped", 8, 10.0 * MiB, 1e12, 200 * MiB, 8},
        {"capped, at most four", 4, 10.0 * MiB, 1e12, 200 * MiB, 4},
        {"capped, but a line that three fill", 8, 10.0 * MiB, 30.0 * MiB, 400 * MiB, 3},
        {"one connection fills the line", 8, 40.0 * MiB, 40.0 * MiB, 1000 * MiB, 1},
        {"fast enough alone", 8, 1000.0 * MiB, 1e12, 1024 * MiB, 1},
        {"too small to split", 8, 1.0 * MiB, 1e12, 15 * MiB, 1},
        {"one connection asked for", 1, 10.0 * MiB, 1e12, 200 * MiB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SettledCount(c.maximum, c.perConnection, c.line, c.size), c.settled);
    }
}

TEST(ConnectionPlanner, ARefusalLowersTheCountForGoodAndHoldsNewConnectionsForItsWait) {
    const Clock::time_point start{};
    ConnectionPlanner planner(8, start);
    planner.Wanted(start + 200ms, 2 * MiB, 198 * MiB, 1);
    EXPECT_EQ(planner.Wanted(start + 240ms, 2 * MiB, 198 * MiB, 1), 8);
    planner.Refused(start + 300ms, 2, 5s);
    EXPECT_EQ(planner.Wanted(start + 340ms, 3 * MiB, 197 * MiB, 2), 2);
    EXPECT_FALSE(planner.MayOpen(start + 4s));
    EXPECT_TRUE(planner.MayOpen(start + 5300ms));
    planner.Refused(start + 6s, 0, std::nullopt);  // keeps at least one
    EXPECT_EQ(planner.Maximum(), 1);
    planner.Refused(start + 7s, 1, std::nullopt);
    EXPECT_FALSE(planner.MayOpen(start + 8s));  // asked often enough
}
