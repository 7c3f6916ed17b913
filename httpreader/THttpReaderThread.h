#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "httpreader/ReaderEvents.h"
#include "httpreader/ResumePoint.h"
#include "httpreader/TransferFailure.h"
#include "platform/vcl/TThread.h"
#include "platform/wininet/WinInet.h"

class InternetHandle;
class PartFile;

// Downloads one URL into LocalPath on a thread of its own, reporting the running byte
// count after every chunk, and frees itself once its OnThreadEnd has been handled.
// Set the inputs, then Start it.
//
// The file is named as browsers name it, from the answer (see DownloadName.h and
// SavedFile.h). The body goes to a part file, which takes the file's name only once
// the whole body is in: a transfer that fails leaves the file as it was. A part left by
// an earlier transfer of the same URL is continued where it ended, when the server
// still has the same version.
class THttpReaderThread : public vcl::TThread {
public:
    THttpReaderThread();

    // Inputs, set before the thread starts.
    std::string URL;
    std::string LocalPath;  // empty, or ending in the folder separator
    TReadProgress OnProgress;
    // A failure that may pass is tried again this many times, after waits of 1, 2, 4, 8
    // and 16 seconds (or what the server asks for, a minute at most), going on from
    // what arrived. OnRetry tells of each wait. RetrySecond is how long a second of
    // those waits lasts: a time scale, which only tests change.
    int Retries = 5;
    std::chrono::milliseconds RetrySecond{1000};
    // The most connections that may fetch the file at once.
    int Connections = 8;
    TReadRetry OnRetry;

    // Results, read once the body has ended (in OnThreadEnd).
    bool Succeeded() const { return FSucceeded; }
    // The file the body goes to; once the thread has ended, the one it was saved as (a
    // name taken meanwhile by another program moves it on to the next free one).
    const std::string& LocalFileName() const {
        return !FSavedFileName.empty() || FTries.empty() ? FSavedFileName : FTries.back().FileName;
    }
    // The announced length; UnknownLength for a body without one.
    std::int64_t ContentLength() const { return FTries.empty() ? 0 : FTries.back().Total; }
    // The size of the finished file: the announced length, else the bytes received.
    std::int64_t FileSize() const { return FFileSize; }
    // The bytes of an earlier transfer that the try of the progress report being
    // handled went on from, 0 when it started from the beginning. Read it on the
    // user-interface thread, in OnProgress.
    std::int64_t ResumedFrom() const { return FReported ? FReported->Offset : 0; }
    // Why the transfer failed, when it did and was not stopped.
    const TransferFailure& Failure() const { return FFailure; }
    // Between two tries: a close of the program need not wait for the next one.
    bool WaitingToRetry() const { return FWaitingToRetry; }
    // How many connections fetch the body now: 1 unless it is fetched in ranges.
    int RunningConnections() const { return FRunningConnections; }

    void RunDownload();

    static constexpr const char* UserAgent = "InternetReader";
    static constexpr DWORD HeaderBufferSize = 1024;
    // A kilobyte and the byte that once held a terminating zero; kept, since one
    // progress report follows each read, and the window's figures step with it.
    static constexpr DWORD ChunkSize = 1025;

protected:
    void Execute() override { RunDownload(); }

private:
    // What the progress reports of one try carry. The reports reach it through one
    // reference, so that the call each queues stays small enough to need no allocation
    // of its own: a million of them go by for a GiB.
    struct TryFigures {
        THttpReaderThread* Sender;
        std::int64_t Total;
        std::int64_t Offset;
        std::string FileName;
    };

    // The name a finished file takes, and whether the link gave it (see SavedFile.h).
    struct SavedName {
        std::string Name;
        bool IsTheLinks = false;
    };

    bool RunTry();
    bool ReceiveWholeBody(InternetHandle& Request, std::unique_ptr<PartFile> Earlier);
    bool ReceiveBody(InternetHandle& Request, const ResumePoint& From,
                     std::unique_ptr<PartFile> Part);
    bool PaysToSplit(HINTERNET Request, const ResumePoint& From) const;
    bool ReceiveInRanges(HINTERNET Answer, const ResumePoint& From, std::unique_ptr<PartFile> Part,
                         const TryFigures& Figures, const std::string& FinalUrl,
                         const SavedName& Saved);
    bool ReceiveInOrder(HINTERNET Request, const ResumePoint& From, std::unique_ptr<PartFile> Part,
                        const TryFigures& Figures, const SavedName& Saved);
    bool SaveWhole(PartFile& Part, const SavedName& Saved);
    // Why the last call failed; `Request`, where there is one, tells through which proxy.
    void FailRequest(HINTERNET Request = nullptr);
    // Fails the try with the disk's error; one without an error of its own is a file
    // whose folder went away.
    bool FailDisk(const platform::DiskError& Error);
    bool WaitUnlessStopped(std::chrono::milliseconds Wait);
    void ReportProgress(const TryFigures& Figures, std::int64_t Readed);
    void ReportRetry(int Try, std::chrono::seconds Wait);

    bool FSucceeded = false;
    std::string FSavedFileName;
    const TryFigures* FReported = nullptr;  // user-interface thread only
    std::atomic<bool> FWaitingToRetry = false;
    std::atomic<int> FRunningConnections = 1;
    TransferFailure FFailure;
    std::deque<TryFigures> FTries;  // never changed once made: queued reports read them
    std::int64_t FFileSize = 0;
};
