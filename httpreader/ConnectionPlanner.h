#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// How many connections should fetch one file now, judged from what they bring.
//
// The first connection runs alone for a moment, to learn what one connection brings.
// When the rest would take it long, as many connections as allowed open at once, and
// after a while the count is cut to what their sum shows the server and the line
// carry (a trial in which some of them ran out of work, or failed, shows nothing and
// cuts nothing): a server that caps each connection keeps them all, a line that one
// connection already fills keeps one. A server that refuses a connection lowers the
// count for good, and no connection opens before the wait it asked for has passed.
class ConnectionPlanner {
public:
    using Clock = std::chrono::steady_clock;

    // How long the first connection runs alone before it is judged.
    static constexpr std::chrono::milliseconds ProbeTime{100};
    // More connections are worth opening when the rest would take one connection this long.
    static constexpr std::chrono::milliseconds WorthSplitting{2000};
    // And when at least this much is left.
    static constexpr std::int64_t LeastToSplit = 16 << 20;
    // The trial of many connections: it is measured from a moment after they open,
    // when they have made their connections, for this long.
    static constexpr std::chrono::milliseconds TrialSettle{300};
    static constexpr std::chrono::milliseconds TrialTime{700};
    // Connections that together bring at least this share of what each would alone
    // are all kept: the server caps each one, and the first one's rate, measured over
    // its first moments, is no exact figure.
    static constexpr double ScalingShare = 0.6;
    // After this many refusals, no connection is added any more.
    static constexpr int RefusalsToGiveUp = 3;

    // At most `maximum` connections; the first began to bring bytes at `start`.
    ConnectionPlanner(int maximum, Clock::time_point start);

    // The count to run now, given the bytes received since the first connection began,
    // the bytes still to come, and how many connections fetch now.
    int Wanted(Clock::time_point now, std::int64_t received, std::int64_t left, int running);
    // Whether a connection may open now: not during a wait the server asked for, nor
    // once it has refused a few.
    bool MayOpen(Clock::time_point now) const {
        return now >= holdUntil_ && refusals_ < RefusalsToGiveUp;
    }
    int Maximum() const { return maximum_; }

    // The server refused a connection (429, 503, or no connection at all) while
    // `running` others went on: no more than those from now on, at least one, and none
    // opens before `retryAfter`.
    void Refused(Clock::time_point now, int running, std::optional<Clock::duration> retryAfter);
    // The server does not send ranges after all: no more connections than `running`.
    void RangesRefused(int running);

private:
    enum class Phase { Probe, Trial, Settled };

    int maximum_;
    Phase phase_ = Phase::Probe;
    int wanted_ = 1;
    Clock::time_point start_;
    double oneRate_ = 0;  // bytes a second that the first connection brought alone
    Clock::time_point trialFrom_;
    std::int64_t trialReceived_ = -1;
    Clock::time_point holdUntil_{};
    int refusals_ = 0;
};
