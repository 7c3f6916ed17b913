#include "httpreader/THttpReaderThread.h"

#include <limits>
#include <memory>

#include "httpreader/ContentLength.h"
#include "httpreader/OutputFile.h"
#include "httpreader/SplitURL.h"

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

bool StatusIsSuccess(HINTERNET Request) {
    DWORD Status = 0;
    DWORD Size = sizeof Status;
    DWORD Index = 0;
    return HttpQueryInfoA(Request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &Status, &Size,
                          &Index) &&
           Status >= 200 && Status <= 299;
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
    const InternetHandle Request(HttpOpenRequestA(Connection, "GET", ObjectName.c_str(), "HTTP/1.0",
                                                  nullptr, nullptr, INTERNET_FLAG_RELOAD, 0));
    // A failure of any step so far shows as a failure of the queries below.
    HttpSendRequestA(Request, nullptr, 0, nullptr, 0);

    const auto HeaderBuffer = std::make_unique<char[]>(HeaderBufferSize);
    DWORD HeaderLength = HeaderBufferSize;
    DWORD HeaderIndex = 0;
    // A response that is not a success would otherwise be saved in place of the file.
    const bool HeaderObtained =
        StatusIsSuccess(Request) && HttpQueryInfoA(Request, HTTP_QUERY_CONTENT_LENGTH,
                                                   HeaderBuffer.get(), &HeaderLength, &HeaderIndex);

    FSucceeded = HeaderObtained && ReceiveBody(Request, ObjectName, HeaderBuffer.get());
}

// Writes the body into LocalPath + ObjectName, reporting after each chunk. True only
// when the whole announced body arrived and is on disk.
bool THttpReaderThread::ReceiveBody(HINTERNET Request, const std::string& ObjectName,
                                    const char* LengthText) {
    const auto Length = ParseContentLength(LengthText);
    if (!Length) {
        return false;
    }
    FContentLength = *Length;
    std::int32_t Received = 0;
    FLocalFileName = LocalPath + ObjectName;

    // The file is made by the first byte, or by the end of an empty body: a transfer
    // that fails before any byte leaves a file of that name as it was.
    OutputFile File;
    bool Created = false;
    const auto Create = [&] { return Created || (Created = File.Create(FLocalFileName)); };

    char Buffer[ChunkSize];
    for (;;) {
        DWORD Count = 0;
        if (Terminated() || !InternetReadFile(Request, Buffer, ChunkSize, &Count)) {
            return false;  // the file keeps what arrived
        }
        if (Count == 0) {
            break;
        }
        if (Count > ChunkSize ||
            Count > static_cast<DWORD>(std::numeric_limits<std::int32_t>::max() - Received) ||
            !Create() || !File.Write(Buffer, Count)) {
            return false;
        }
        Received += static_cast<std::int32_t>(Count);
        if (OnProgress) {
            // The thread outlives the calls it queues, even while they run.
            Queue([this, Received] { OnProgress(this, FContentLength, Received, FLocalFileName); });
        }
    }

    return Received >= FContentLength && Create() && File.Close();
}
