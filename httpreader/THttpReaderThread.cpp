#include "httpreader/THttpReaderThread.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "httpreader/ContentLength.h"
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

bool StatusIsSuccess(HINTERNET Request) {
    const DWORD Status = StatusOf(Request);
    return Status >= 200 && Status <= 299;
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
    return Text ? ParseContentLength(*Text) : std::nullopt;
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
    return ParseContentLength(*Text);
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
    std::string ServerName;
    std::string ObjectName;
    SplitURL(URL, ServerName, ObjectName);

    // Declared in opening order, so they close in the reverse order.
    const InternetHandle Internet(
        InternetOpenA(UserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InternetHandle Connection(InternetConnectA(Internet, ServerName.c_str(),
                                                     INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                                     INTERNET_SERVICE_HTTP, 0, 0));

    // The parts of this link in this folder are this transfer's alone from before they
    // are looked at until they are closed.
    const PartClaim Claim(LocalPath + '\n' + URL, platform::CurrentStopToken());
    if (!Claim.Held()) {
        return;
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
        HttpSendRequestA(Request, Headers.c_str(), static_cast<DWORD>(Headers.size()), nullptr, 0);
        const DWORD Status = StatusOf(Request);
        if (Status == 206) {
            // A server that ignores If-Range still names the version it sends.
            const std::string Version = ValidatorOf(Request);
            const auto Range = QueryText(Request, HTTP_QUERY_CONTENT_RANGE);
            if ((Version.empty() || Version == From->Validator) &&
                ContinuesAt(*From, Range ? ParseContentRange(*Range) : std::nullopt,
                            LengthOf(Request))) {
                FSucceeded = ReceiveBody(Request, *From, std::move(Earlier));
                return;
            }
        }
        if (Status == 200 || Terminated()) {
            FSucceeded = Status == 200 && ReceiveWholeBody(Request, std::move(Earlier));
            return;
        }
    }

    const InternetHandle Request(OpenRequest(Connection, ObjectName));
    // A failure of any step so far shows as a failure of the queries below.
    HttpSendRequestA(Request, nullptr, 0, nullptr, 0);
    FSucceeded = ReceiveWholeBody(Request, std::move(Earlier));
}

// The body of a response that carries the whole file, from its first byte. `Earlier`,
// a part of this link that cannot go on, makes way for the new one.
bool THttpReaderThread::ReceiveWholeBody(HINTERNET Request, std::unique_ptr<PartFile> Earlier) {
    // A response that is not a success would otherwise be saved in place of the file.
    if (!StatusIsSuccess(Request)) {
        return false;
    }
    const auto Length = AnnouncedLength(Request);
    if (!Length) {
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
    FLocalFileName = ChooseSavedFile(LocalPath, Name, NameIsTheLinks, URL);
    if (FLocalFileName.empty()) {
        return false;
    }
    FContentLength = From.Total;
    FResumedFrom = From.Offset;
    std::int64_t Received = From.Offset;

    // A new part is made by the first byte, or by the end of an empty body: a transfer
    // that fails before any byte leaves an earlier part as it was.
    const bool GoesOn = From.Offset > 0;
    bool Opened = false;
    const auto Open = [&] {
        if (Opened) {
            return true;
        }
        if (GoesOn) {
            Opened = Part && Part->Continue(From.Offset);
        } else {
            if (Part) {
                Part->Discard();
            }
            Part = PartFile::Create(FLocalFileName, URL, From);
            Opened = Part != nullptr;
        }
        return Opened;
    };
    if (GoesOn) {
        if (!Open()) {
            return false;
        }
        // The figures start where the earlier transfer ended.
        ReportProgress(Received);
    }

    char Buffer[ChunkSize];
    for (;;) {
        DWORD Count = 0;
        if (Terminated() || !InternetReadFile(Request, Buffer, ChunkSize, &Count)) {
            return false;  // the part keeps what arrived
        }
        if (Count == 0) {
            break;
        }
        if (Count > ChunkSize ||
            Count >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - Received) ||
            !Open() || !Part->Write(Buffer, Count)) {
            return false;
        }
        Received += Count;
        ReportProgress(Received);
    }

    if ((FContentLength >= 0 && Received < FContentLength) || !Open() || !Part->Finish()) {
        return false;
    }
    FFileSize = FContentLength >= 0 ? FContentLength : Received;
    // The rename replaces the file at once: no one sees half of the old or the new.
    const std::string Saved = MoveToSavedFile(Part->Name(), LocalPath, Name, NameIsTheLinks, URL);
    if (Saved.empty()) {
        return false;
    }
    // The reports still queued read the name they started with; the outcome is read
    // only once the thread has ended.
    FSavedFileName = Saved;
    return true;
}

void THttpReaderThread::ReportProgress(std::int64_t Readed) {
    if (OnProgress) {
        // The thread outlives the calls it queues, even while they run.
        Queue([this, Readed] { OnProgress(this, FContentLength, Readed, FLocalFileName); });
    }
}
