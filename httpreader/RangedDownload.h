#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "httpreader/ByteRanges.h"
#include "httpreader/ConnectionPlanner.h"
#include "httpreader/RangeFetcher.h"
#include "httpreader/RangedPart.h"
#include "httpreader/TransferFailure.h"
#include "platform/wininet/WinInet.h"

class PartFile;

// Fetches the missing bytes of one file over as many connections as pay, into one part
// (see ConnectionPlanner for how many, RangedPart for who fetches what, RangeFetcher
// for one connection). Runs on the thread that calls Run, which hears of the progress
// there; the connections run on threads of their own.
class RangedDownload {
public:
    struct Settings {
        int MaxConnections = 1;
        RangeFetcher::Source Source;
        // How long a second of a wait the server asks for lasts.
        std::chrono::milliseconds Second{1000};
    };
    using Progress = std::function<void(std::int64_t received)>;

    // `part` has `done` on disk already: mapped, or its first bytes one after another.
    // `running` tells how many connections fetch at any moment.
    RangedDownload(PartFile& part, const ByteRanges& done, bool mapped, Settings settings,
                   std::atomic<int>& running);

    // Fetches every missing byte, beginning with `firstAnswer` (taken over), whose body
    // runs from `from`, until the part is whole or no connection can go on, or the
    // calling thread is asked to stop. `progress` hears of the bytes on disk as they
    // grow. True when the part is whole; else Failure, or DiskError, tells why (neither
    // after a stop). The part's map is saved as the bytes arrive, and at the end.
    bool Run(HINTERNET firstAnswer, std::int64_t from, const Progress& progress);

    const TransferFailure& Failure() const { return failure_; }
    const platform::DiskError& DiskError() const { return diskError_; }

    // How often the part's map is saved at most, and how often the progress is told.
    static constexpr std::chrono::milliseconds MapPeriod{1000};
    static constexpr std::chrono::milliseconds Tick{40};
    // Connections that fail one after another, with no byte gained between them, before
    // no more are opened.
    static constexpr int FailuresToGiveUp = 3;
    // Near the end, a connection that has run for a window this long and is this many
    // times slower than its peers, whose rest would take it longer than the window,
    // shares that rest with a fresh connection.
    static constexpr double SlowerBy = 4;
    static constexpr std::chrono::milliseconds RateWindow{1000};

private:
    using Clock = std::chrono::steady_clock;

    void Open(RangedPart::SegmentId segment, HINTERNET answer = nullptr);
    void HearEndedConnections(Clock::time_point now);
    void HearEnding(const RangeFetcher& fetcher, Clock::time_point now);
    void OpenWhatPaysAndCloseWhatDoesNot(Clock::time_point now);
    void ShareTheSlowestOnesRest(Clock::time_point now);
    int Fetching() const;

    PartFile& part_;
    const ByteRanges& done_;
    const bool mapped_;
    const Settings settings_;
    std::atomic<int>& running_;
    TransferFailure failure_;
    platform::DiskError diskError_;

    // What one Run works with.
    std::unique_ptr<RangedPart> ranged_;
    std::optional<ConnectionPlanner> planner_;
    std::stop_token stop_;
    std::int64_t before_ = 0;  // the bytes on disk when it began
    // The youngest last.
    std::vector<std::unique_ptr<RangeFetcher>> fetchers_;
    TransferFailure lastFailure_;
    bool fatal_ = false;  // no connection may go on
    // Failures one after another with nothing gained between them.
    int failuresInARow_ = 0;
    std::int64_t receivedAtFailure_ = -1;
    // What each connection that brought a range or more brought a second, as it went.
    std::vector<double> endedRates_;
};
