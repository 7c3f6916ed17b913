#pragma once

#include <cstdint>
#include <string>

#include "httpreader/ReaderEvents.h"
#include "platform/vcl/TThread.h"
#include "platform/wininet/WinInet.h"

// Downloads one URL into LocalPath on a thread of its own, reporting the running byte
// count after every chunk, and frees itself once its OnThreadEnd has been handled.
// Set the inputs, then Start it.
class THttpReaderThread : public vcl::TThread {
public:
    THttpReaderThread();

    // Inputs, set before the thread starts.
    std::string URL;
    std::string LocalPath;  // empty, or ending in the folder separator
    TReadProgress OnProgress;

    // Results, read once the body has ended (in OnThreadEnd).
    bool Succeeded() const { return FSucceeded; }
    const std::string& LocalFileName() const { return FLocalFileName; }
    std::int32_t ContentLength() const { return FContentLength; }

    void RunDownload();

    static constexpr const char* UserAgent = "InternetReader";
    static constexpr DWORD HeaderBufferSize = 1024;
    static constexpr DWORD ChunkSize = 1025;

protected:
    void Execute() override { RunDownload(); }

private:
    bool ReceiveBody(HINTERNET Request, const std::string& ObjectName, const char* LengthText);

    bool FSucceeded = false;
    std::string FLocalFileName;
    std::int32_t FContentLength = 0;
};
