#include "httpreader/RangeFetcher.h"

#include "httpreader/InternetHandle.h"
#include "httpreader/RangeAnswer.h"
#include "httpreader/Response.h"
#include "httpreader/SplitURL.h"
#include "httpreader/THttpReaderThread.h"
#include "platform/base/StopToken.h"

RangeFetcher::RangeFetcher(RangedPart& part, const Source& source, RangedPart::SegmentId segment,
                           HINTERNET answer, const std::stop_token& downloadStop)
    : part_(part),
      source_(source),
      downloadStop_(downloadStop, Forward{&stop_}),
      buffer_(std::make_unique<char[]>(ReadSize)) {
    thread_ = std::thread([this, segment, answer] { Run(segment, answer); });
}

RangeFetcher::~RangeFetcher() {
    Stop();
    thread_.join();
}

void RangeFetcher::End(Ending how, TransferFailure failure) {
    outcome_.How = how;
    outcome_.Failure = std::move(failure);
}

void RangeFetcher::Run(RangedPart::SegmentId segment, HINTERNET answer) {
    const platform::ScopedStopToken stopToken(stop_.get_token());
    std::optional<RangedPart::SegmentId> next = segment;
    InternetHandle request(answer);
    // Where the body of the answer being read ends: the first one runs to the file's end.
    std::int64_t answerEnd = source_.Total;
    bool fetched = false;
    for (;;) {
        segment_ = *next;
        if (!request) {
            if (!internet_) {
                // The session and server of the requests of its own, opened at the first.
                std::string serverName;
                SplitURL(source_.Url, serverName, objectName_);
                internet_ = InternetHandle(InternetOpenA(THttpReaderThread::UserAgent,
                                                         INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                                         nullptr, 0));
                connection_ = InternetHandle(
                    InternetConnectA(internet_, serverName.c_str(), INTERNET_DEFAULT_HTTP_PORT,
                                     nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
            }
            request = InternetHandle(Ask(*next, answerEnd));
            // A server that counts connections may not have seen this one's last one go
            // yet: a connection that has fetched before asks again after a moment.
            for (auto wait = RecycleWait;
                 !request && fetched && outcome_.How == Ending::Busy && wait <= 4 * RecycleWait &&
                 platform::WaitUnlessStopped(wait);
                 wait *= 2) {
                request = InternetHandle(Ask(*next, answerEnd));
            }
            if (!request) {
                part_.Release(*next);
                break;
            }
        }
        fetching_ = true;
        const bool goesOn = Fetch(*next, request, answerEnd);
        fetching_ = false;
        fetched = true;
        // The rest of the segment, if any, is for another connection now.
        part_.Release(*next);
        request = InternetHandle();
        if (!goesOn) {
            break;
        }
        next = part_.Take();
        if (!next) {
            End(Ending::Done);
            break;
        }
    }
    segment_ = -1;
    connection_ = InternetHandle();
    internet_ = InternetHandle();
    ended_.store(true, std::memory_order_release);
}

// Sends the request for the segment's bytes and judges the answer: the request when
// its body may be written, else null with the ending set.
HINTERNET RangeFetcher::Ask(RangedPart::SegmentId segment, std::int64_t& answerEnd) {
    const RangePlan::Segment bytes = part_.Get(segment);
    const RangeAsked asked{bytes.Next, bytes.End - 1, source_.Total, source_.Validator};
    answerEnd = bytes.End;
    InternetHandle request(OpenRequest(connection_, objectName_));
    const std::string headers = RangeAskedHeaders(asked);
    if (!HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr,
                          0)) {
        const DWORD error = GetLastError();
        if (platform::CurrentStopToken().stop_requested()) {
            End(Ending::Stopped);
        } else {
            const TransferFailure failure =
                RequestFailure(error, HostOf(source_.Url), "", ProxyOf(request));
            End(error == ERROR_INTERNET_CANNOT_CONNECT ? Ending::Busy : Ending::Failed, failure);
        }
        return nullptr;
    }
    const DWORD status = StatusOf(request);
    const auto range = QueryText(request, HTTP_QUERY_CONTENT_RANGE);
    switch (JudgeRangeAnswer(asked, static_cast<int>(status), ValidatorOf(request),
                             range ? ParseContentRange(*range) : std::nullopt, LengthOf(request))) {
        case RangeAnswer::Fits:
            return request.Release();
        case RangeAnswer::Changed:
            End(Ending::Changed, {"The file changed on the server during the download", true});
            return nullptr;
        case RangeAnswer::NotTheRange:
        case RangeAnswer::Unsatisfiable:
            End(Ending::NotTheRange, {"The server did not send the part of the file asked for"});
            return nullptr;
        case RangeAnswer::Busy:
        case RangeAnswer::Failed: {
            const auto phrase = QueryText(request, HTTP_QUERY_STATUS_TEXT);
            TransferFailure failure = StatusFailure(static_cast<int>(status), phrase.value_or(""),
                                                    RetryAfterOf(request), ProxyOf(request));
            End(status == 429 || status == 503 ? Ending::Busy : Ending::Failed, failure);
            return nullptr;
        }
    }
    return nullptr;
}

// Reads the answer into the segment until the segment ends, going on past its end
// while the answer brings bytes that nobody fetches. True when it ended; false with the
// ending set when the connection failed first.
bool RangeFetcher::Fetch(RangedPart::SegmentId segment, HINTERNET request, std::int64_t answerEnd) {
    // What was read and is not written yet: the bytes of a read that went past the
    // segment's end wait for it to grow, so that each byte lands at its own offset.
    DWORD at = 0;
    DWORD buffered = 0;
    for (;;) {
        if (part_.Get(segment).Left() == 0 && !part_.Extend(segment, answerEnd)) {
            return true;
        }
        if (buffered == 0) {
            at = 0;
            if (!InternetReadFile(request, buffer_.get(), static_cast<DWORD>(ReadSize),
                                  &buffered)) {
                if (platform::CurrentStopToken().stop_requested()) {
                    End(Ending::Stopped);
                } else {
                    End(Ending::Failed,
                        CutShortFailure(GetLastError(), part_.Received(), part_.Total()));
                }
                return false;
            }
            if (buffered == 0) {
                // The answer ended before the bytes it announced.
                End(Ending::Failed, CutShortFailure(ERROR_INTERNET_CONNECTION_RESET,
                                                    part_.Received(), part_.Total()));
                return false;
            }
        }
        platform::DiskError error;
        const std::int64_t written = part_.Write(segment, buffer_.get() + at, buffered, error);
        if (written < 0) {
            outcome_.DiskError = error;
            End(Ending::DiskFailed);
            return false;
        }
        at += static_cast<DWORD>(written);
        buffered -= static_cast<DWORD>(written);
        written_.fetch_add(written, std::memory_order_relaxed);
    }
}
