#include "httpreader/THttpReaderThread.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "httpreader/ContentLength.h"
#include "httpreader/ContentRange.h"
#include "httpreader/OutputFile.h"
#include "httpreader/PartClaim.h"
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
    return HttpOpenRequestA(Connection, "GET", ObjectName.c_str(), "HTTP/1.0", nullptr, nullptr,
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

// A name the folder can hold a file by; an empty one would name the folder itself.
bool IsFileName(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != "..";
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

    // The part is this transfer's alone from before it is looked at until it is closed.
    const std::string PartName = LocalPath + ObjectName + PartSuffix;
    const PartClaim Claim(PartName, platform::CurrentStopToken());
    if (!Claim.Held()) {
        return;
    }

    // A part that an earlier transfer of this URL left: ask for the rest of that version
    // only. A whole body in answer starts over with it; any other answer starts over
    // with a request of its own, so that no file mixes bytes of two versions.
    const auto Earlier = IsFileName(ObjectName) ? FindResumePoint(PartName, URL) : std::nullopt;
    if (Earlier) {
        const InternetHandle Request(OpenRequest(Connection, ObjectName));
        const std::string Headers = RangeRequestHeaders(*Earlier);
        HttpSendRequestA(Request, Headers.c_str(), static_cast<DWORD>(Headers.size()), nullptr, 0);
        const DWORD Status = StatusOf(Request);
        if (Status == 206) {
            // A server that ignores If-Range still names the version it sends.
            const std::string Version = ValidatorOf(Request);
            const auto Range = QueryText(Request, HTTP_QUERY_CONTENT_RANGE);
            if ((Version.empty() || Version == Earlier->Validator) &&
                ContinuesAt(*Earlier, Range ? ParseContentRange(*Range) : std::nullopt,
                            LengthOf(Request))) {
                FSucceeded = ReceiveBody(Request, ObjectName, *Earlier);
                return;
            }
        }
        if (Status == 200 || Terminated()) {
            FSucceeded = Status == 200 && ReceiveWholeBody(Request, ObjectName);
            return;
        }
    }

    const InternetHandle Request(OpenRequest(Connection, ObjectName));
    // A failure of any step so far shows as a failure of the queries below.
    HttpSendRequestA(Request, nullptr, 0, nullptr, 0);
    FSucceeded = ReceiveWholeBody(Request, ObjectName);
}

// The body of a response that carries the whole file, from its first byte.
bool THttpReaderThread::ReceiveWholeBody(HINTERNET Request, const std::string& ObjectName) {
    // A response that is not a success would otherwise be saved in place of the file.
    if (!StatusIsSuccess(Request)) {
        return false;
    }
    const auto Length = LengthOf(Request);
    if (!Length) {
        return false;
    }
    return ReceiveBody(Request, ObjectName, ResumePoint{0, *Length, ValidatorOf(Request)});
}

// Writes the body into the part file after the bytes already there, reporting after
// each chunk, and gives the file its own name once all of it is on disk. True only then.
bool THttpReaderThread::ReceiveBody(HINTERNET Request, const std::string& ObjectName,
                                    const ResumePoint& From) {
    if (!IsFileName(ObjectName)) {
        return false;
    }
    FLocalFileName = LocalPath + ObjectName;
    FContentLength = From.Total;
    FResumedFrom = From.Offset;
    std::int64_t Received = From.Offset;
    const std::string PartName = FLocalFileName + PartSuffix;

    // A new part is made by the first byte, or by the end of an empty body: a transfer
    // that fails before any byte leaves an earlier part as it was.
    OutputFile Part;
    bool Opened = false;
    const auto Open = [&] {
        if (Opened) {
            return true;
        }
        if (From.Offset > 0) {
            Opened = Part.Append(PartName, From.Offset);
        } else if (Part.Create(PartName)) {
            MarkPart(Part, URL, From);
            Opened = true;
        }
        return Opened;
    };
    if (From.Offset > 0) {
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
            !Open() || !Part.Write(Buffer, Count)) {
            return false;
        }
        Received += Count;
        ReportProgress(Received);
    }

    if (Received < FContentLength || !Open()) {
        return false;
    }
    UnmarkPart(Part);
    // The rename replaces the file at once: no one sees half of the old or the new.
    return Part.Close() && std::rename(PartName.c_str(), FLocalFileName.c_str()) == 0;
}

void THttpReaderThread::ReportProgress(std::int64_t Readed) {
    if (OnProgress) {
        // The thread outlives the calls it queues, even while they run.
        Queue([this, Readed] { OnProgress(this, FContentLength, Readed, FLocalFileName); });
    }
}
