#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one download worker did, collected on the user-interface thread.
struct WorkerRun {
    struct Progress {
        std::int64_t totalSize;
        std::int64_t readed;
        std::string fileName;
    };

    bool succeeded = false;
    std::int64_t contentLength = 0;
    std::string localFileName;
    std::vector<Progress> progress;
    bool progressOnUserInterfaceThread = true;
    bool progressFromTheWorker = true;
    std::string failure;  // the reason, when it failed
};

// Runs one worker for `url` into `localPath` and waits, dispatching, until its
// OnThreadEnd has been handled. It tries once unless told to try again.
WorkerRun RunWorker(const std::string& url, const std::string& localPath, int retries = 0);
