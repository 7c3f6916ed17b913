#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class THttpReader;

// How one download through THttpReader went, as its events told it.
struct DownloadOutcome {
    struct Report {
        std::int64_t total;
        std::int64_t readed;
        std::string fileName;
        int connections = 1;  // how many fetched the file when the report was handled
    };

    bool read = false;                           // what Read returned
    std::vector<Report> progress;                // every OnProgress, in order
    std::vector<std::string> endings;            // "copied N" or "error"
    std::string savedAs;                         // the file name OnCopired gave
    std::string errorReason;                     // what the reader said of a failure
    std::vector<std::string> retries;            // "try N of M in S: reason", in order
    bool hung = false;                           // the watchdog had to destroy the reader
    std::chrono::steady_clock::duration took{};  // how long Read took

    int ProgressReports() const { return static_cast<int>(progress.size()); }
    std::int64_t LastReaded() const { return progress.empty() ? 0 : progress.back().readed; }
};

struct DownloadOptions {
    // Sees each report and may end the transfer as the stop button does, by destroying
    // the reader (and setting the pointer to null).
    std::function<void(THttpReader*&, const DownloadOutcome::Report&)> onProgress = nullptr;
    // Sees each wait before another try, and may end the transfer the same way.
    std::function<void(THttpReader*&)> onRetry = nullptr;
    // When not zero, a reader still waiting this long is destroyed, which ends its
    // transfer, so that a hang fails its case instead of the whole run.
    std::chrono::milliseconds watchdog{0};
    // Waits for every worker thread to end before returning, so that none outlives
    // the case that started it. Off where a test counts the threads left behind.
    bool waitForWorkers = false;
    // Tries again this often after a failure that may pass; waits count in
    // retrySecond instead of seconds.
    int retries = 0;
    std::chrono::milliseconds retrySecond{5};
    // The most connections that may fetch the file.
    int connections = 8;
};

// An onProgress that ends the transfer as the stop button does, once `bytes` are in.
std::function<void(THttpReader*&, const DownloadOutcome::Report&)> StopOnceIn(std::int64_t bytes);

// Runs one download of `url` into `folder` as the window does and records how it ended.
DownloadOutcome Download(const std::string& url, const std::filesystem::path& folder,
                         const DownloadOptions& options = {});
