#include "httpreader/RangedDownload.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "httpreader/ConnectionPlanner.h"
#include "httpreader/InternetHandle.h"
#include "httpreader/PartFile.h"
#include "httpreader/RangedPart.h"
#include "platform/base/StopToken.h"

namespace {

using Clock = ConnectionPlanner::Clock;

// Sleeps for `wait`, or less when the thread is asked to stop; false then.
bool Sleep(std::chrono::milliseconds wait) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    const std::stop_token stop = platform::CurrentStopToken();
    stopped.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The segment of the connection far slower than its peers (`peerRate` bytes a second)
// whose rest would still take it long: near the end it would hold the whole download
// up. -1 when there is none.
RangedPart::SegmentId SlowestSegment(const RangedPart& ranged,
                                     const std::vector<std::unique_ptr<RangeFetcher>>& fetchers,
                                     Clock::time_point now, double peerRate) {
    const RangeFetcher* slowest = nullptr;
    for (const auto& fetcher : fetchers) {
        // One that has only just begun has no rate to judge yet.
        if (now - fetcher->Started() >= RangedDownload::RateWindow &&
            (!slowest || fetcher->Rate(now) < slowest->Rate(now))) {
            slowest = fetcher.get();
        }
    }
    if (!slowest || slowest->Rate(now) * RangedDownload::SlowerBy >= peerRate) {
        return -1;
    }
    const RangedPart::SegmentId segment = slowest->Segment();
    const double left = segment >= 0 ? static_cast<double>(ranged.Left(segment)) : 0;
    const bool slowToFinish =
        left > std::max(slowest->Rate(now), 1.0) * Seconds(RangedDownload::RateWindow);
    return slowToFinish ? segment : -1;
}

// The rate of a typical connection: the middle one.
double PeerRate(std::vector<double> rates) {
    if (rates.empty()) {
        return 0;
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

}  // namespace

RangedDownload::RangedDownload(PartFile& part, const ByteRanges& done, Settings settings,
                               std::atomic<int>& running)
    : part_(part), done_(done), settings_(std::move(settings)), running_(running) {
}

bool RangedDownload::Run(HINTERNET firstAnswer, std::int64_t from, const Progress& progress) {
    InternetHandle answer(firstAnswer);
    RangedPart ranged(part_, settings_.Source.Total, done_);
    const std::stop_token stop = platform::CurrentStopToken();

    const std::int64_t before = ranged.Received();
    std::int64_t told = -1;
    const auto Tell = [&] {
        const std::int64_t received = ranged.Received();
        if (received != told) {
            told = received;
            progress(received);
        }
    };
    if (before > 0) {
        Tell();  // the figures start where the earlier transfer ended, before any byte more
    }

    // The youngest last; each stops and is waited for as it goes.
    std::vector<std::unique_ptr<RangeFetcher>> fetchers;
    const auto first = ranged.TakeAt(from);
    if (first) {
        fetchers.push_back(std::make_unique<RangeFetcher>(ranged, settings_.Source, *first,
                                                          answer.Release(), stop));
    }
    running_ = static_cast<int>(fetchers.size());
    ConnectionPlanner planner(settings_.MaxConnections, Clock::now());
    // The map is saved beside the connections and the progress, since a sync may take
    // a while on a busy disk.
    std::jthread mapSaver([&ranged, before](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any period;
        std::unique_lock lock(mutex);
        std::int64_t saved = before;
        while (!period.wait_for(lock, done, MapPeriod, [] { return false; }) &&
               !done.stop_requested()) {
            if (ranged.Received() != saved) {
                saved = ranged.Received();
                ranged.SaveMap();
            }
        }
    });
    TransferFailure lastFailure{"The server did not send the part of the file asked for"};
    bool fatal = false;
    int failuresInARow = 0;
    std::int64_t receivedAtFailure = -1;
    // What each connection that brought a range or more brought a second, as it went.
    std::vector<double> endedRates;

    while (!fatal) {
        if (!Sleep(Tick)) {
            break;
        }
        const auto now = Clock::now();
        // What the connections that ended have to say.
        for (auto it = fetchers.begin(); it != fetchers.end();) {
            if (!(*it)->Ended()) {
                ++it;
                continue;
            }
            const RangeFetcher::Outcome outcome = (*it)->Result();
            if ((*it)->Written() >= RangedPart::LeastRange) {
                endedRates.push_back((*it)->Rate(now));
            }
            it = fetchers.erase(it);
            const int others = static_cast<int>(fetchers.size());
            if (outcome.How != RangeFetcher::Ending::Done &&
                outcome.How != RangeFetcher::Ending::Stopped) {
                // Failures one after another with nothing gained between them: the server
                // gives no more connections that work.
                failuresInARow = ranged.Received() == receivedAtFailure ? failuresInARow + 1 : 1;
                receivedAtFailure = ranged.Received();
            }
            switch (outcome.How) {
                case RangeFetcher::Ending::Done:
                case RangeFetcher::Ending::Stopped:
                    break;
                case RangeFetcher::Ending::Busy: {
                    std::optional<Clock::duration> wait;
                    if (const auto asked = outcome.Failure.RetryAfter) {
                        wait = std::chrono::milliseconds(asked->count() * settings_.Second.count());
                    }
                    planner.Refused(now, others, wait);
                    lastFailure = outcome.Failure;
                    break;
                }
                case RangeFetcher::Ending::NotTheRange:
                    planner.RangesRefused(others);
                    lastFailure = outcome.Failure;
                    break;
                case RangeFetcher::Ending::Failed:
                    lastFailure = outcome.Failure;
                    // A cause that will not pass for one connection will not for another.
                    fatal = !outcome.Failure.Passing;
                    break;
                case RangeFetcher::Ending::Changed:
                    // No file may mix two versions: this try ends, and the next one starts
                    // over with the new version.
                    lastFailure = outcome.Failure;
                    fatal = true;
                    break;
                case RangeFetcher::Ending::DiskFailed:
                    diskError_ = outcome.DiskError;
                    fatal = true;
                    break;
            }
        }
        Tell();
        if (fatal || ranged.Complete()) {
            break;
        }

        // Open what pays, or close what does not.
        const int fetching = static_cast<int>(std::count_if(
            fetchers.begin(), fetchers.end(), [](const auto& f) { return f->Fetching(); }));
        const int wanted = planner.Wanted(now, ranged.Received() - before, ranged.Left(), fetching);
        // The youngest go; each is heard of as it ends, as any other.
        for (int excess = static_cast<int>(fetchers.size()) - wanted; excess > 0; --excess) {
            fetchers[fetchers.size() - excess]->Stop();
        }
        while (static_cast<int>(fetchers.size()) < wanted && planner.MayOpen(now) &&
               failuresInARow < FailuresToGiveUp) {
            const auto segment = ranged.Take();
            if (!segment) {
                break;
            }
            fetchers.push_back(
                std::make_unique<RangeFetcher>(ranged, settings_.Source, *segment, nullptr, stop));
        }
        // Nothing left to hand out, and room for a connection: a fresh one beside the one
        // far slower than the others, so that the last percent does not stall.
        if (static_cast<int>(fetchers.size()) < wanted && planner.MayOpen(now) &&
            failuresInARow < FailuresToGiveUp && !ranged.Unassigned()) {
            std::vector<double> rates = endedRates;
            for (const auto& fetcher : fetchers) {
                if (now - fetcher->Started() >= RateWindow) {
                    rates.push_back(fetcher->Rate(now));
                }
            }
            const auto slow = SlowestSegment(ranged, fetchers, now, PeerRate(rates));
            if (const auto segment = slow >= 0 ? ranged.TakeFrom(slow) : std::nullopt) {
                fetchers.push_back(std::make_unique<RangeFetcher>(ranged, settings_.Source,
                                                                  *segment, nullptr, stop));
            }
        }
        running_ = std::max<int>(1, std::count_if(fetchers.begin(), fetchers.end(),
                                                  [](const auto& f) { return f->Fetching(); }));
        if (fetchers.empty()) {
            // No connection can go on: this try has failed.
            failure_ = lastFailure;
            break;
        }
    }
    fetchers.clear();
    mapSaver.request_stop();
    mapSaver.join();
    running_ = 1;
    Tell();
    if (ranged.Complete()) {
        return true;
    }
    if (fatal && diskError_ == 0) {
        failure_ = lastFailure;
    }
    // What arrived stays for the next try, or a later transfer, to go on from.
    ranged.SaveMap();
    return false;
}
