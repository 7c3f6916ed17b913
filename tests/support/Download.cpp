/*
 * Drives one THttpReader transfer from the calling thread and fills a DownloadOutcome from its
 * events. Each handler captures `reader` by reference, so once a progress or retry callback has
 * destroyed it and set it to null, later handlers see null. StopOnceIn supplies such a callback.
 * The time spent in Read is recorded, and worker threads are awaited afterwards only when the
 * options ask.
 */
#include "tests/support/Download.h"

#include <utility>

#include "httpreader/THttpReader.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/TThread.h"
#include "tests/support/TempDir.h"

using vcl::TObject;

std::function<void(THttpReader*&, const DownloadOutcome::Report&)> StopOnceIn(std::int64_t bytes) {
    return [bytes](THttpReader*& reader, const DownloadOutcome::Report& report) {
        // This fires on the first report at or past `bytes`. Nulling the pointer makes later
        // reports skip it, so the reader is deleted once: with bytes 1000 and reports 600, 1200
        // and 1800, the delete is posted at 1200 only.
        if (report.readed >= bytes && reader) {
            // Once the report that runs now is done, as a click would come.
            THttpReader* const stopped = std::exchange(reader, nullptr);
            vcl::Application->Post([stopped] { delete stopped; });
        }
    };
}

DownloadOutcome Download(const std::string& url, const std::filesystem::path& folder,
                         const DownloadOptions& options) {
    DownloadOutcome outcome;
    // Owned so that a stop or the watchdog may destroy the reader during its Read.
    vcl::TComponent owner(nullptr);
    auto* reader = new THttpReader(&owner);
    reader->URL = url;
    reader->SetLocalPath(Utf8Path(folder));
    reader->OnProgress = TReadProgress(
        nullptr,
        [&](TObject*, std::int64_t total, std::int64_t readed, const std::string& fileName) {
            outcome.progress.push_back(
                {total, readed, fileName, reader ? reader->RunningConnections() : 0});
            if (options.onProgress) {
                options.onProgress(reader, outcome.progress.back());
            }
        });
    reader->OnCopired =
        TReadFinish(nullptr, [&](TObject*, std::int64_t size, const std::string& fileName) {
            outcome.endings.push_back("copied " + std::to_string(size));
            outcome.savedAs = fileName;
        });
    reader->OnError = vcl::TNotifyEvent(nullptr, [&](TObject*) {
        outcome.endings.push_back("error");
        // The reason is read from the reader while its error event runs.
        outcome.errorReason = reader->ErrorReason();
    });
    reader->Retries = options.retries;
    reader->RetrySecond = options.retrySecond;
    reader->Connections = options.connections;
    reader->OnRetry = TReadRetry(nullptr, [&](TObject*, int next, int tries,
                                              const std::string& reason, std::int64_t wait) {
        outcome.retries.push_back("try " + std::to_string(next) + " of " + std::to_string(tries) +
                                  " in " + std::to_string(wait) + ": " + reason);
        if (options.onRetry) {
            options.onRetry(reader);
        }
    });
    // The interval is the watchdog's milliseconds. On firing, the timer disables itself so that it
    // fires once, marks the outcome hung, and deletes the reader to end its transfer.
    if (options.watchdog.count() > 0) {
        auto* watchdog = new vcl::TTimer(&owner);
        watchdog->SetInterval(static_cast<int>(options.watchdog.count()));
        watchdog->OnTimer = vcl::TNotifyEvent(nullptr, [&, watchdog](TObject*) {
            watchdog->SetEnabled(false);
            outcome.hung = true;
            delete reader;
        });
    }

    const auto start = std::chrono::steady_clock::now();
    outcome.read = reader->Read();
    outcome.took = std::chrono::steady_clock::now() - start;
    if (options.waitForWorkers) {
        // This is skipped by default, so a test that counts leftover threads still sees them.
        vcl::TThread::TerminateAllAndWait();
    }
    return outcome;
}
