#include "httpreader/THttpReaderThread.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>

#include "httpreader/ByteCount.h"
#include "httpreader/ContentRange.h"
#include "httpreader/DownloadName.h"
#include "httpreader/PartClaim.h"
#include "httpreader/PartFile.h"
#include "httpreader/SavedFile.h"
#include "httpreader/SplitURL.h"
#include "platform/base/StopToken.h"

namespace {

// Closes its handle when the run leaves its scope, on every path; a handle that failed
// to open is closed as well, which the Internet client accepts.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() { InternetCloseHandle(handle_); }

    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    operator HINTERNET() const { return handle_; }

private:
    HINTERNET handle_;
};

HINTERNET OpenRequest(HINTERNET Connection, const std::string& ObjectName) {
    // HTTP/1.1: a server that does not know the length sends its body in chunks, whose
    // end is known.
    return HttpOpenRequestA(Connection, "GET", ObjectName.c_str(), "HTTP/1.1", nullptr, nullptr,
                            INTERNET_FLAG_RELOAD, 0);
}

// 0 when the response has no status, as after a request that failed.
DWORD StatusOf(HINTERNET Request) {
    DWORD Status = 0;
    DWORD Size = sizeof Status;
    DWORD Index = 0;
    return HttpQueryInfoA(Request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &Status, &Size,
                          &Index)
               ? Status
               : 0;
}

std::optional<std::string> QueryText(HINTERNET Request, DWORD Level) {
    char Buffer[THttpReaderThread::HeaderBufferSize];
    DWORD Length = sizeof Buffer;
    DWORD Index = 0;
    if (!HttpQueryInfoA(Request, Level, Buffer, &Length, &Index)) {
        return std::nullopt;
    }
    return std::string(Buffer, Length);
}

std::optional<std::int64_t> LengthOf(HINTERNET Request) {
    const auto Text = QueryText(Request, HTTP_QUERY_CONTENT_LENGTH);
    return Text ? ParseByteCount(*Text) : std::nullopt;
}

// UnknownLength for a body without a length, which ends where the server says: by its
// last chunk, or by closing the connection in order. Null for a length that frames
// nothing that can be trusted (not a number, or two that disagree).
std::optional<std::int64_t> AnnouncedLength(HINTERNET Request) {
    const auto Text = QueryText(Request, HTTP_QUERY_CONTENT_LENGTH);
    if (!Text) {
        return GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND ? std::optional(UnknownLength)
                                                             : std::nullopt;
    }
    return ParseByteCount(*Text);
}

// What names this version of the file for a later request of its rest: a strong ETag,
// else the Last-Modified date; empty when the server gave neither.
std::string ValidatorOf(HINTERNET Request) {
    for (const DWORD Level : {HTTP_QUERY_ETAG, HTTP_QUERY_LAST_MODIFIED}) {
        const auto Value = QueryText(Request, Level);
        if (Value && IsUsableValidator(*Value)) {
            return *Value;
        }
    }
    return {};
}

// The URL that answered, after redirects; the one asked for when the client cannot say.
std::string FinalUrlOf(HINTERNET Request, const std::string& Asked) {
    std::string Url(2048, '\0');
    DWORD Length = static_cast<DWORD>(Url.size());
    if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, Url.data(), &Length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return Asked;
        }
        Url.resize(Length);
        if (!InternetQueryOptionA(Request, INTERNET_OPTION_URL, Url.data(), &Length)) {
            return Asked;
        }
    }
    Url.resize(Length);
    return Url;
}

std::optional<std::string> DispositionOf(HINTERNET Request) {
    std::string Value(THttpReaderThread::HeaderBufferSize, '\0');
    DWORD Length = static_cast<DWORD>(Value.size());
    DWORD Index = 0;
    if (!HttpQueryInfoA(Request, HTTP_QUERY_CONTENT_DISPOSITION, Value.data(), &Length, &Index)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        Value.resize(Length);
        Index = 0;
        if (!HttpQueryInfoA(Request, HTTP_QUERY_CONTENT_DISPOSITION, Value.data(), &Length,
                            &Index)) {
            return std::nullopt;
        }
    }
    Value.resize(Length);
    return Value;
}

}  // namespace

THttpReaderThread::THttpReaderThread() {
    FreeOnTerminate = true;
}

void THttpReaderThread::RunDownload() {
    // The parts of this link in this folder are this transfer's alone from before they
    // are looked at until they are closed, over every try.
    const PartClaim Claim(LocalPath + '\n' + URL, platform::CurrentStopToken());
    if (!Claim.Held()) {
        return;
    }
    for (int Retry = 0;; ++Retry) {
        FFailure = {};
        FSucceeded = RunTry();
        if (FSucceeded || Terminated() || !FFailure.Passing || Retry >= Retries) {
            return;
        }
        // A cause that may pass: another try after a wait, going on from the part.
        const auto Wait = RetryWait(Retry + 1, FFailure.RetryAfter);
        // Set before the window hears of the wait, so that a close it handles then
        // finds the worker waiting.
        FWaitingToRetry = true;
        ReportRetry(Retry + 2, Wait);
        if (!WaitUnlessStopped(RetrySecond * Wait.count())) {
            return;
        }
    }
}

bool THttpReaderThread::RunTry() {
    std::string ServerName;
    std::string ObjectName;
    SplitURL(URL, ServerName, ObjectName);

    // Declared in opening order, so they close in the reverse order.
    const InternetHandle Internet(
        InternetOpenA(UserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InternetHandle Connection(InternetConnectA(Internet, ServerName.c_str(),
                                                     INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                                     INTERNET_SERVICE_HTTP, 0, 0));
    if (!Connection) {
        FailRequest();
    }

    // A part that an earlier transfer of this link left, under whatever name: ask for the
    // rest of that version only. A whole body in answer starts over with it; any other
    // answer starts over with a request of its own, so that no file mixes bytes of two
    // versions.
    std::unique_ptr<PartFile> Earlier = PartFile::FindByOrigin(LocalPath, URL);
    const auto From = Earlier ? Earlier->ResumeAt() : std::nullopt;
    if (From) {
        const InternetHandle Request(OpenRequest(Connection, ObjectName));
        const std::string Headers = RangeRequestHeaders(*From);
        if (!HttpSendRequestA(Request, Headers.c_str(), static_cast<DWORD>(Headers.size()), nullptr,
                              0) &&
            FFailure.Reason.empty()) {
            FailRequest();
        }
        const DWORD Status = StatusOf(Request);
        if (Status == 206) {
            // A server that ignores If-Range still names the version it sends.
            const std::string Version = ValidatorOf(Request);
            const auto Range = QueryText(Request, HTTP_QUERY_CONTENT_RANGE);
            if ((Version.empty() || Version == From->Validator) &&
                ContinuesAt(*From, Range ? ParseContentRange(*Range) : std::nullopt,
                            LengthOf(Request))) {
                return ReceiveBody(Request, *From, std::move(Earlier));
            }
        }
        if (Status == 200 || Terminated()) {
            return Status == 200 && ReceiveWholeBody(Request, std::move(Earlier));
        }
        if (Status == 0) {
            return false;  // no answer at all: the reason is the request's
        }
    }

    const InternetHandle Request(OpenRequest(Connection, ObjectName));
    // A failure of any step so far shows as a failure of the queries below.
    if (!HttpSendRequestA(Request, nullptr, 0, nullptr, 0) && FFailure.Reason.empty()) {
        FailRequest();
    }
    return ReceiveWholeBody(Request, std::move(Earlier));
}

// The body of a response that carries the whole file, from its first byte. `Earlier`,
// a part of this link that cannot go on, makes way for the new one.
bool THttpReaderThread::ReceiveWholeBody(HINTERNET Request, std::unique_ptr<PartFile> Earlier) {
    // A response that is not a success would otherwise be saved in place of the file.
    const DWORD Status = StatusOf(Request);
    if (Status < 200 || Status > 299) {
        if (Status != 0) {
            const auto Phrase = QueryText(Request, HTTP_QUERY_STATUS_TEXT);
            const auto Wait = QueryText(Request, HTTP_QUERY_RETRY_AFTER);
            FFailure = StatusFailure(
                static_cast<int>(Status), Phrase.value_or(""),
                Wait ? ParseRetryAfter(*Wait, std::chrono::system_clock::now()) : std::nullopt);
        }
        return false;
    }
    const auto Length = AnnouncedLength(Request);
    if (!Length) {
        FFailure = {"The server announced a length that cannot be right"};
        return false;
    }
    return ReceiveBody(Request, ResumePoint{0, *Length, ValidatorOf(Request)}, std::move(Earlier));
}

// Writes the body into a part file after the bytes already there, reporting after each
// chunk, and gives the file its name once all of it is on disk. True only then. `Part`
// is the part to go on with when `From` starts after 0.
bool THttpReaderThread::ReceiveBody(HINTERNET Request, const ResumePoint& From,
                                    std::unique_ptr<PartFile> Part) {
    // The name the answer gives; one that differs from the link's own was the server's
    // choice, and replaces no file but the earlier copy of this link.
    const auto Disposition = DispositionOf(Request);
    const std::string Name = DownloadFileName(Disposition, FinalUrlOf(Request, URL));
    const bool NameIsTheLinks = Name == DownloadFileName(std::nullopt, URL);
    errno = 0;
    const std::string FileName = ChooseSavedFile(LocalPath, Name, NameIsTheLinks, URL);
    if (FileName.empty()) {
        return FailDisk();
    }
    // What the reports of this try carry, kept unchanged while any of them waits.
    const TryFigures& Figures =
        FTries.emplace_back(TryFigures{this, From.Total, From.Offset, FileName});
    std::int64_t Received = From.Offset;

    // A new part is made by the first byte, or by the end of an empty body: a transfer
    // that fails before any byte leaves an earlier part as it was.
    const bool GoesOn = From.Offset > 0;
    bool Opened = false;
    const auto Open = [&] {
        if (Opened) {
            return true;
        }
        errno = 0;
        if (GoesOn) {
            Opened = Part != nullptr;  // found with exactly From.Offset bytes, and held
        } else {
            if (Part) {
                Part->Discard();
            }
            Part = PartFile::Create(FileName, URL, From);
            Opened = Part != nullptr;
        }
        return Opened;
    };
    if (GoesOn) {
        if (!Open()) {
            return FailDisk();
        }
        // The figures start where the earlier transfer ended.
        ReportProgress(Figures, Received);
    }

    char Buffer[ChunkSize];
    for (;;) {
        DWORD Count = 0;
        if (Terminated()) {
            return false;
        }
        if (!InternetReadFile(Request, Buffer, ChunkSize, &Count)) {
            // The part keeps what arrived, for the next try to go on with.
            FFailure = CutShortFailure(GetLastError(), Received, From.Total);
            return false;
        }
        if (Count == 0) {
            break;
        }
        if (Count > ChunkSize || Count > static_cast<std::uint64_t>(
                                             std::numeric_limits<std::int64_t>::max() - Received)) {
            FFailure = {"The server sent more than any file can hold"};
            return false;
        }
        if (!Open()) {
            return FailDisk();
        }
        errno = 0;
        if (!Part->Write(Buffer, Count)) {
            return FailDisk();
        }
        Received += Count;
        ReportProgress(Figures, Received);
    }

    if (From.Total >= 0 && Received < From.Total) {
        FFailure = CutShortFailure(ERROR_INTERNET_CONNECTION_RESET, Received, From.Total);
        return false;
    }
    if (!Open()) {
        return FailDisk();
    }
    errno = 0;
    if (!Part->Finish()) {
        return FailDisk();
    }
    FFileSize = From.Total >= 0 ? From.Total : Received;
    // The rename replaces the file at once: no one sees half of the old or the new.
    errno = 0;
    const std::string Saved = MoveToSavedFile(Part->Name(), LocalPath, Name, NameIsTheLinks, URL);
    if (Saved.empty()) {
        return FailDisk();
    }
    FSavedFileName = Saved;
    return true;
}

void THttpReaderThread::FailRequest() {
    char Detail[512] = "";
    DWORD Length = sizeof Detail;
    DWORD Unused = 0;
    const DWORD Error = GetLastError();
    if (!InternetGetLastResponseInfoA(&Unused, Detail, &Length)) {
        Detail[0] = '\0';
    }
    FFailure = RequestFailure(Error, HostOf(URL), Detail);
}

bool THttpReaderThread::FailDisk() {
    // A file whose folder went away fails without a reason of the system's own.
    const int Error = errno != 0 ? errno : ENOENT;
    std::string Folder = LocalPath;
    if (Folder.size() > 1 && Folder.back() == '/') {
        Folder.pop_back();
    }
    FFailure = DiskFailure(Error, Folder);
    return false;
}

bool THttpReaderThread::WaitUnlessStopped(std::chrono::milliseconds Wait) {
    std::mutex Mutex;
    std::condition_variable_any Stopped;
    std::unique_lock Lock(Mutex);
    Stopped.wait_for(Lock, platform::CurrentStopToken(), Wait, [] { return false; });
    FWaitingToRetry = false;
    return !Terminated();
}

void THttpReaderThread::ReportProgress(const TryFigures& Figures, std::int64_t Readed) {
    if (OnProgress) {
        // The thread and the figures of its tries outlive the calls it queues, even while
        // they run.
        Queue([&Figures, Readed] {
            Figures.Sender->FReported = &Figures;
            Figures.Sender->OnProgress(Figures.Sender, Figures.Total, Readed, Figures.FileName);
        });
    }
}

void THttpReaderThread::ReportRetry(int Try, std::chrono::seconds Wait) {
    // Queued even with nobody to tell: it wakes the window, which may have a close to act
    // on now that the worker waits.
    Queue([this, Try, Wait, Reason = FFailure.Reason] {
        if (OnRetry) {
            OnRetry(this, Try, Retries + 1, Reason, Wait.count());
        }
    });
}
