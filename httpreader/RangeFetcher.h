#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "httpreader/InternetHandle.h"
#include "httpreader/RangedPart.h"
#include "httpreader/TransferFailure.h"
#include "platform/wininet/WinInet.h"

// One connection of a download fetched in ranges, on a thread of its own. It works
// through its segment of the part: it asks the server for exactly those bytes of the
// version being fetched, writes them in place as they arrive, and takes more work when
// the segment is done, until none is left. An answer that is not exactly what it asked
// for is never written; the connection then ends, and what it did not fetch goes back
// to the part for another.
class RangeFetcher {
public:
    // The file being fetched: where the first answer came from, after redirects.
    struct Source {
        std::string Url;
        std::string Validator;
        std::int64_t Total = 0;
    };

    enum class Ending {
        Done,         // no work was left for it
        Stopped,      // told to stop
        Busy,         // the server took no more connections (429, 503, or none at all)
        NotTheRange,  // the server sent other bytes than those asked for, or refused the range
        Changed,      // the file changed on the server
        Failed,       // any other failure, Failure says which
        DiskFailed,   // the part could not be written, DiskError says why
    };
    struct Outcome {
        Ending How = Ending::Done;
        TransferFailure Failure;
        platform::DiskError DiskError;
    };

    // Starts on `segment`. `answer`, when not null, is a response whose body runs from
    // the segment's first byte; the fetcher takes it over and closes it.
    RangeFetcher(RangedPart& part, const Source& source, RangedPart::SegmentId segment,
                 HINTERNET answer, const std::stop_token& downloadStop);
    // Stops the connection, and waits until its thread has ended.
    ~RangeFetcher();

    RangeFetcher(const RangeFetcher&) = delete;
    RangeFetcher& operator=(const RangeFetcher&) = delete;

    void Stop() { stop_.request_stop(); }
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    // Whether it reads an answer that the server gave as asked, now.
    bool Fetching() const { return fetching_.load(std::memory_order_relaxed); }
    // The bytes it has written so far, and the segment it works on (-1 for none).
    std::int64_t Written() const { return written_.load(std::memory_order_relaxed); }
    std::chrono::steady_clock::time_point Started() const { return started_; }
    // Bytes a second since it started.
    double Rate(std::chrono::steady_clock::time_point now) const {
        const double seconds = std::chrono::duration<double>(now - started_).count();
        return seconds > 0 ? static_cast<double>(Written()) / seconds : 0;
    }
    RangedPart::SegmentId Segment() const { return segment_.load(std::memory_order_relaxed); }
    // How it ended; read once Ended.
    const Outcome& Result() const { return outcome_; }

    static constexpr std::size_t ReadSize = 64 * 1024;
    // The first wait before a connection that has fetched asks again, refused.
    static constexpr std::chrono::milliseconds RecycleWait{100};

private:
    struct Forward {
        std::stop_source* target;
        void operator()() const { target->request_stop(); }
    };

    void Run(RangedPart::SegmentId segment, HINTERNET answer);
    bool Fetch(RangedPart::SegmentId segment, HINTERNET request, std::int64_t answerEnd);
    HINTERNET Ask(RangedPart::SegmentId segment, std::int64_t& answerEnd);
    void End(Ending how, TransferFailure failure = {});

    RangedPart& part_;
    const Source source_;
    std::stop_source stop_;
    std::stop_callback<Forward> downloadStop_;
    InternetHandle internet_;
    InternetHandle connection_;
    std::string objectName_;
    std::unique_ptr<char[]> buffer_;
    Outcome outcome_;
    std::atomic<bool> ended_ = false;
    std::atomic<bool> fetching_ = false;
    std::atomic<std::int64_t> written_ = 0;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::atomic<RangedPart::SegmentId> segment_ = -1;
    std::thread thread_;
};
