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

using Clock = std::chrono::steady_clock;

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

RangedDownload::RangedDownload(PartFile& part, const ByteRanges& done, bool mapped,
                               Settings settings, std::atomic<int>& running)
    : part_(part), done_(done), mapped_(mapped), settings_(std::move(settings)), running_(running) {
}

bool RangedDownload::Run(HINTERNET firstAnswer, std::int64_t from, const Progress& progress) {
    InternetHandle answer(firstAnswer);
    ranged_ = std::make_unique<RangedPart>(part_, settings_.Source.Total, done_, mapped_);
    stop_ = platform::CurrentStopToken();
    before_ = ranged_->Received();
    std::int64_t told = -1;
    const auto Tell = [&] {
        if (ranged_->Received() != told) {
            told = ranged_->Received();
            progress(told);
        }
    };
    if (before_ > 0) {
        Tell();  // the figures start where the earlier transfer ended, before any byte more
    }

    if (const auto first = ranged_->TakeAt(from)) {
        Open(*first, answer.Release());
    }
    running_ = static_cast<int>(fetchers_.size());
    planner_.emplace(settings_.MaxConnections, Clock::now());
    lastFailure_ = {"The server did not send the part of the file asked for"};
    // The map is saved beside the connections and the progress, since a sync may take
    // a while on a busy disk.
    std::jthread mapSaver([ranged = ranged_.get(), saved = before_](std::stop_token done) mutable {
        std::mutex mutex;
        std::condition_variable_any period;
        std::unique_lock lock(mutex);
        while (!period.wait_for(lock, done, MapPeriod, [] { return false; }) &&
               !done.stop_requested()) {
            if (ranged->Received() != saved) {
                saved = ranged->Received();
                ranged->SaveMap();
            }
        }
    });

    while (platform::WaitUnlessStopped(Tick)) {
        const auto now = Clock::now();
        HearEndedConnections(now);
        Tell();
        if (fatal_ || ranged_->Complete()) {
            break;
        }
        OpenWhatPaysAndCloseWhatDoesNot(now);
        running_ = std::max(1, Fetching());
        if (fetchers_.empty()) {
            // No connection can go on: this try has failed.
            failure_ = lastFailure_;
            break;
        }
    }
    fetchers_.clear();
    mapSaver.request_stop();
    mapSaver.join();
    running_ = 1;
    Tell();
    if (ranged_->Complete()) {
        return true;
    }
    if (fatal_ && !diskError_.Failed()) {
        failure_ = lastFailure_;
    }
    // What arrived stays for the next try, or a later transfer, to go on from.
    ranged_->SaveMap();
    return false;
}

void RangedDownload::Open(RangedPart::SegmentId segment, HINTERNET answer) {
    // A second connection writes past the first one's bytes: from now on the part needs
    // its map. The segment goes back when the disk refuses.
    const platform::DiskError refused = fetchers_.empty() ? platform::DiskError() : ranged_->Map();
    if (refused.Failed()) {
        diskError_ = refused;
        fatal_ = true;
        ranged_->Release(segment);
        return;
    }
    fetchers_.push_back(
        std::make_unique<RangeFetcher>(*ranged_, settings_.Source, segment, answer, stop_));
}

int RangedDownload::Fetching() const {
    return static_cast<int>(std::count_if(fetchers_.begin(), fetchers_.end(),
                                          [](const auto& fetcher) { return fetcher->Fetching(); }));
}

void RangedDownload::HearEndedConnections(Clock::time_point now) {
    for (auto it = fetchers_.begin(); it != fetchers_.end();) {
        if (!(*it)->Ended()) {
            ++it;
            continue;
        }
        const std::unique_ptr<RangeFetcher> ended = std::move(*it);
        it = fetchers_.erase(it);
        HearEnding(*ended, now);
    }
}

// What a connection that ended says of the server, with the others still running.
void RangedDownload::HearEnding(const RangeFetcher& fetcher, Clock::time_point now) {
    if (fetcher.Written() >= RangedPart::LeastRange) {
        endedRates_.push_back(fetcher.Rate(now));
    }
    const RangeFetcher::Outcome& outcome = fetcher.Result();
    const int others = static_cast<int>(fetchers_.size());
    if (outcome.How != RangeFetcher::Ending::Done && outcome.How != RangeFetcher::Ending::Stopped) {
        failuresInARow_ = ranged_->Received() == receivedAtFailure_ ? failuresInARow_ + 1 : 1;
        receivedAtFailure_ = ranged_->Received();
        lastFailure_ = outcome.Failure;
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
            planner_->Refused(now, others, wait);
            break;
        }
        case RangeFetcher::Ending::NotTheRange:
            planner_->RangesRefused(others);
            break;
        case RangeFetcher::Ending::Failed:
            // A cause that will not pass for one connection will not for another.
            fatal_ = !outcome.Failure.Passing;
            break;
        case RangeFetcher::Ending::Changed:
            // No file may mix two versions: this try ends, and the next one starts over
            // with the new version.
            fatal_ = true;
            break;
        case RangeFetcher::Ending::DiskFailed:
            diskError_ = outcome.DiskError;
            fatal_ = true;
            break;
    }
}

void RangedDownload::OpenWhatPaysAndCloseWhatDoesNot(Clock::time_point now) {
    const int wanted =
        planner_->Wanted(now, ranged_->Received() - before_, ranged_->Left(), Fetching());
    // The youngest go; each is heard of as it ends, as any other.
    for (int excess = static_cast<int>(fetchers_.size()) - wanted; excess > 0; --excess) {
        fetchers_[fetchers_.size() - excess]->Stop();
    }
    const auto mayOpen = [&] {
        return !fatal_ && static_cast<int>(fetchers_.size()) < wanted && planner_->MayOpen(now) &&
               failuresInARow_ < FailuresToGiveUp;
    };
    while (mayOpen()) {
        const auto segment = ranged_->Take();
        if (!segment) {
            // Nothing left to hand out, and room for a connection.
            ShareTheSlowestOnesRest(now);
            break;
        }
        Open(*segment);
    }
}

// A fresh connection beside the one far slower than the others, so that the last percent
// does not stall.
void RangedDownload::ShareTheSlowestOnesRest(Clock::time_point now) {
    std::vector<double> rates = endedRates_;
    for (const auto& fetcher : fetchers_) {
        if (now - fetcher->Started() >= RateWindow) {
            rates.push_back(fetcher->Rate(now));
        }
    }
    const auto slow = SlowestSegment(*ranged_, fetchers_, now, PeerRate(rates));
    if (const auto segment = slow >= 0 ? ranged_->TakeFrom(slow) : std::nullopt) {
        Open(*segment);
    }
}
