/*
 * Runs one THttpReaderThread to its end. Each progress report goes into a WorkerRun, and the
 * OnThreadEnd handler adds the outcome. The calling thread pumps the application's messages until
 * that handler sets `ended`, so both handlers, which write to locals by reference, run while those
 * locals still exist.
 */
#include "tests/support/WorkerRun.h"

#include <chrono>

#include "httpreader/THttpReaderThread.h"
#include "platform/vcl/TApplication.h"

WorkerRun RunWorker(const std::string& url, const std::string& localPath, int retries) {
    WorkerRun run;
    bool ended = false;
    auto* worker = new THttpReaderThread;  // frees itself
    worker->URL = url;
    worker->LocalPath = localPath;
    worker->Retries = retries;
    worker->RetrySecond = std::chrono::milliseconds(1);
    worker->OnProgress =
        TReadProgress(nullptr, [&run, worker](vcl::TObject* sender, std::int64_t totalSize,
                                              std::int64_t readed, const std::string& fileName) {
            run.progress.push_back({totalSize, readed, fileName});
            // Both flags start true, so a single report off the user-interface thread, or from
            // another sender, leaves them false.
            run.progressOnUserInterfaceThread &= vcl::Application->IsUserInterfaceThread();
            run.progressFromTheWorker &= sender == worker;
        });
    worker->OnThreadEnd = vcl::TNotifyEvent(nullptr, [&](vcl::TObject* sender) {
        const auto& finished = *static_cast<THttpReaderThread*>(sender);
        run.succeeded = finished.Succeeded();
        run.contentLength = finished.ContentLength();
        run.localFileName = finished.LocalFileName();
        run.failure = finished.Failure().Reason;
        ended = true;
    });
    worker->Start();
    while (!ended) {
        vcl::Application->HandleMessage();
    }
    return run;
}
