/*
 * Decides how many connections to run through a three-phase state that Wanted advances across
 * calls: Probe measures the first connection alone, Trial measures all of them together, and
 * Settled keeps the result. Because the state lives between calls, Wanted must be called again
 * with a growing cumulative received count. Refused and RangesRefused only ever lower maximum_,
 * and every result of Wanted is capped by it.
 */
#include "httpreader/ConnectionPlanner.h"

#include <algorithm>
#include <cmath>

namespace {

double Seconds(ConnectionPlanner::Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

ConnectionPlanner::ConnectionPlanner(int maximum, Clock::time_point start)
    : maximum_(std::max(1, maximum)), start_(start) {
}

int ConnectionPlanner::Wanted(Clock::time_point now, std::int64_t received, std::int64_t left,
                              int running) {
    switch (phase_) {
        case Phase::Probe: {
            if (now - start_ < ProbeTime || received == 0) {
                break;
            }
            // With 5 MB received in 0.5 s, oneRate_ is 10 MB/s; 40 MB left would take 4 s, more
            // than WorthSplitting, so all maximum_ connections are wanted.
            oneRate_ = static_cast<double>(received) / Seconds(now - start_);
            const bool worth = left >= LeastToSplit && maximum_ > 1 &&
                               static_cast<double>(left) / oneRate_ > Seconds(WorthSplitting);
            phase_ = worth ? Phase::Trial : Phase::Settled;
            wanted_ = worth ? maximum_ : 1;
            trialFrom_ = now + TrialSettle;
            break;
        }
        case Phase::Trial:
            if (now < trialFrom_) {
                break;
            }
            // Fewer running than asked means some ran out of work or failed, so the trial shows
            // nothing and the count is left as it is.
            if (running < std::min(wanted_, maximum_)) {
                phase_ = Phase::Settled;
                break;
            }
            // The first call after TrialSettle only records the baseline that the trial's rate is
            // measured from.
            if (trialReceived_ < 0) {
                trialReceived_ = received;
                break;
            }
            if (now - trialFrom_ >= TrialTime) {
                // All of them while they add about what one brought alone each; else as
                // many as their sum needs at that rate, and none beside the first when
                // together they bring hardly more than it did.
                const double rate =
                    static_cast<double>(received - trialReceived_) / Seconds(now - trialFrom_);
                const double ratio = rate / oneRate_;
                // With 4 wanted, a ratio of 3.0 reaches 0.6 × 4 = 2.4, so all 4 stay; at 2.0 the
                // count becomes lround(2.0) = 2.
                if (ratio >= ScalingShare * wanted_) {
                    // keeps wanted_
                } else if (ratio < 1.3) {
                    wanted_ = 1;
                } else {
                    wanted_ = std::clamp(static_cast<int>(std::lround(ratio)), 2, maximum_);
                }
                phase_ = Phase::Settled;
            }
            break;
        case Phase::Settled:
            break;
    }
    return std::min(wanted_, maximum_);
}

void ConnectionPlanner::Refused(Clock::time_point now, int running,
                                std::optional<Clock::duration> retryAfter) {
    ++refusals_;
    // maximum_ only drops, and it stays at least 1 even when nothing runs; holdUntil_ only grows,
    // so a shorter wait asked later never cuts short an earlier one.
    maximum_ = std::max(1, std::min(maximum_, running));
    holdUntil_ = std::max(holdUntil_, now + retryAfter.value_or(Clock::duration::zero()));
}

void ConnectionPlanner::RangesRefused(int running) {
    maximum_ = std::max(1, std::min(maximum_, running));
}
