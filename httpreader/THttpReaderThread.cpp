#include "httpreader/THttpReaderThread.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "httpreader/ConnectionPlanner.h"
#include "httpreader/ContentRange.h"
#include "httpreader/DownloadName.h"
#include "httpreader/PartClaim.h"
#include "httpreader/PartFile.h"
#include "httpreader/RangedDownload.h"
#include "httpreader/Response.h"
#include "httpreader/SavedFile.h"
#include "httpreader/SplitURL.h"
#include "platform/base/AsciiText.h"
#include "platform/base/StopToken.h"
#include "platform/files/Paths.h"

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
    // rest of that version only, from the first byte it lacks. A whole body in answer
    // starts over with it; any other answer starts over with a request of its own, so
    // that no file mixes bytes of two versions.
    std::unique_ptr<PartFile> Earlier = PartFile::FindByOrigin(LocalPath, URL);
    const auto From = Earlier ? Earlier->ResumeAt() : std::nullopt;
    if (From) {
        InternetHandle Request(OpenRequest(Connection, ObjectName));
        const std::string Headers = RangeRequestHeaders(*From);
        if (!HttpSendRequestA(Request, Headers.c_str(), static_cast<DWORD>(Headers.size()), nullptr,
                              0) &&
            FFailure.Reason.empty()) {
            FailRequest(Request);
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

    InternetHandle Request(OpenRequest(Connection, ObjectName));
    // A failure of any step so far shows as a failure of the queries below.
    if (!HttpSendRequestA(Request, nullptr, 0, nullptr, 0) && FFailure.Reason.empty()) {
        FailRequest(Request);
    }
    return ReceiveWholeBody(Request, std::move(Earlier));
}

// The body of a response that carries the whole file, from its first byte. `Earlier`,
// a part of this link that cannot go on, makes way for the new one.
bool THttpReaderThread::ReceiveWholeBody(InternetHandle& Request,
                                         std::unique_ptr<PartFile> Earlier) {
    // A response that is not a success would otherwise be saved in place of the file.
    const DWORD Status = StatusOf(Request);
    if (Status < 200 || Status > 299) {
        if (Status != 0) {
            const auto Phrase = QueryText(Request, HTTP_QUERY_STATUS_TEXT);
            FFailure = StatusFailure(static_cast<int>(Status), Phrase.value_or(""),
                                     RetryAfterOf(Request), ProxyOf(Request));
        }
        return false;
    }
    const auto Length = AnnouncedLength(Request);
    if (!Length) {
        FFailure = {"The server announced a length that cannot be right"};
        return false;
    }
    return ReceiveBody(Request, ResumePoint{0, *Length, ValidatorOf(Request), {}, false},
                       std::move(Earlier));
}

// Names the file from the answer, then writes the body into a part file after the
// bytes already there, over this connection or, where that pays, over several, and gives
// the file its name once all of it is on disk. True only then. `Part` is the part to go
// on with when `From` names bytes on disk.
bool THttpReaderThread::ReceiveBody(InternetHandle& Request, const ResumePoint& From,
                                    std::unique_ptr<PartFile> Part) {
    // The name the answer gives; one that differs from the link's own was the server's
    // choice, and replaces no file but the earlier copy of this link.
    const auto Disposition = DispositionOf(Request);
    const std::string FinalUrl = FinalUrlOf(Request, URL);
    const std::string Name = DownloadFileName(Disposition, FinalUrl);
    const SavedName Saved{Name, Name == DownloadFileName(std::nullopt, URL)};
    platform::DiskError Error;
    const std::string FileName =
        ChooseSavedFile(LocalPath, Saved.Name, Saved.IsTheLinks, URL, Error);
    if (FileName.empty()) {
        return FailDisk(Error);
    }
    // What the reports of this try carry, kept unchanged while any of them waits.
    const TryFigures& Figures =
        FTries.emplace_back(TryFigures{this, From.Total, From.Done.Size(), FileName});
    if (From.Mapped || PaysToSplit(Request, From)) {
        return ReceiveInRanges(Request.Release(), From, std::move(Part), Figures, FinalUrl, Saved);
    }
    return ReceiveInOrder(Request, From, std::move(Part), Figures, Saved);
}

// Whether the body may come over several connections: a file of one known version and
// length, whose bytes are those of the answer as they are, large enough to pay for
// more connections, from a server that offers ranges.
bool THttpReaderThread::PaysToSplit(HINTERNET Request, const ResumePoint& From) const {
    if (Connections < 2 || From.Total < 0 || !IsUsableValidator(From.Validator) ||
        From.Total - From.Done.Size() < ConnectionPlanner::LeastToSplit) {
        return false;
    }
    if (QueryText(Request, HTTP_QUERY_CONTENT_ENCODING) ||
        QueryText(Request, HTTP_QUERY_TRANSFER_ENCODING)) {
        return false;
    }
    const auto Ranges = QueryText(Request, HTTP_QUERY_ACCEPT_RANGES);
    return StatusOf(Request) == 206 ||
           (Ranges && platform::EqualsIgnoreAsciiCase(platform::TrimAscii(*Ranges), "bytes"));
}

bool THttpReaderThread::ReceiveInRanges(HINTERNET Answer, const ResumePoint& From,
                                        std::unique_ptr<PartFile> Part, const TryFigures& Figures,
                                        const std::string& FinalUrl, const SavedName& Saved) {
    InternetHandle FirstAnswer(Answer);
    platform::DiskError Error;
    if (From.Done.Size() == 0) {
        // A new part; an earlier one that cannot go on makes way.
        if (Part) {
            Part->Discard();
        }
        Part = PartFile::Create(Figures.FileName, URL, From, Error);
    }
    if (!Part) {
        return FailDisk(Error);
    }
    // A part with a map has its room and its map already; any other takes them when a
    // second connection opens.
    if (From.Mapped) {
        Error = Part->BeginRanges(From.Total, From.Done);
        if (Error.Failed()) {
            return FailDisk(Error);
        }
    }
    RangedDownload Download(*Part, From.Done, From.Mapped,
                            {Connections, {FinalUrl, From.Validator, From.Total}, RetrySecond},
                            FRunningConnections);
    const bool Whole = Download.Run(FirstAnswer.Release(), From.Offset, [&](std::int64_t Received) {
        ReportProgress(Figures, Received);
    });
    if (!Whole) {
        if (Download.DiskError().Failed()) {
            return FailDisk(Download.DiskError());
        }
        FFailure = Download.Failure();
        return false;
    }
    FFileSize = From.Total;
    return SaveWhole(*Part, Saved);
}

// The body over this one connection, written after the bytes already in the part,
// reporting after each chunk.
bool THttpReaderThread::ReceiveInOrder(HINTERNET Request, const ResumePoint& From,
                                       std::unique_ptr<PartFile> Part, const TryFigures& Figures,
                                       const SavedName& Saved) {
    std::int64_t Received = From.Offset;

    // A new part is made by the first byte, or by the end of an empty body: a transfer
    // that fails before any byte leaves an earlier part as it was.
    const bool GoesOn = From.Offset > 0;
    bool Opened = false;
    platform::DiskError Error;
    const auto Open = [&] {
        if (Opened) {
            return true;
        }
        Error = {};
        if (GoesOn) {
            Opened = Part != nullptr;  // found with exactly From.Offset bytes, and held
        } else {
            if (Part) {
                Part->Discard();
            }
            Part = PartFile::Create(Figures.FileName, URL, From, Error);
            Opened = Part != nullptr;
        }
        return Opened;
    };
    if (GoesOn) {
        if (!Open()) {
            return FailDisk(Error);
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
            return FailDisk(Error);
        }
        Error = Part->Write(Buffer, Count);
        if (Error.Failed()) {
            return FailDisk(Error);
        }
        Received += Count;
        ReportProgress(Figures, Received);
    }

    if (From.Total >= 0 && Received < From.Total) {
        FFailure = CutShortFailure(ERROR_INTERNET_CONNECTION_RESET, Received, From.Total);
        return false;
    }
    if (!Open()) {
        return FailDisk(Error);
    }
    FFileSize = From.Total >= 0 ? From.Total : Received;
    return SaveWhole(*Part, Saved);
}

// Gives the whole part the file's name: the rename replaces the file at once, so no one
// sees half of the old or the new.
bool THttpReaderThread::SaveWhole(PartFile& Part, const SavedName& Saved) {
    platform::DiskError Error = Part.Complete();
    if (Error.Failed()) {
        return FailDisk(Error);
    }
    FSavedFileName = Part.Rename([&](const PartFile::Move& Move) {
        return MoveToSavedFile(Move, LocalPath, Saved.Name, Saved.IsTheLinks, URL, Error);
    });
    return !FSavedFileName.empty() || FailDisk(Error);
}

void THttpReaderThread::FailRequest(HINTERNET Request) {
    char Detail[512] = "";
    DWORD Length = sizeof Detail;
    DWORD Unused = 0;
    const DWORD Error = GetLastError();
    if (!InternetGetLastResponseInfoA(&Unused, Detail, &Length)) {
        Detail[0] = '\0';
    }
    FFailure =
        RequestFailure(Error, HostOf(URL), Detail, Request ? ProxyOf(Request) : std::nullopt);
}

bool THttpReaderThread::FailDisk(const platform::DiskError& Error) {
    std::string Folder = LocalPath;
    if (Folder.size() > 1 && platform::files::LastSeparator(Folder) == Folder.size() - 1) {
        Folder.pop_back();
    }
    FFailure = DiskFailure(
        Error.Failed() ? Error : platform::DiskError(platform::DiskError::Kind::NotFound, 0),
        Folder);
    return false;
}

bool THttpReaderThread::WaitUnlessStopped(std::chrono::milliseconds Wait) {
    const bool Waited = platform::WaitUnlessStopped(Wait);
    FWaitingToRetry = false;
    return Waited && !Terminated();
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
