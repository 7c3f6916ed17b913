#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "httpreader/ReaderEvents.h"
#include "platform/vcl/TComponent.h"

// Declared only, so that users of the reader (the main window) do not see the
// Internet client's header.
class THttpReaderThread;

// Downloads URL into the folder LocalPath on a worker thread. Read runs one transfer
// and returns its outcome once it has ended, dispatching messages meanwhile; progress
// arrives as OnProgress, the outcome as OnCopired or OnError, all on the
// user-interface thread.
//
// Destroying the reader while its Read waits abandons the transfer: the worker is
// told to stop, nothing it reports afterwards is handled, the part file keeps what
// arrived for a later Read to go on with, and the waiting Read returns false.
class TCustomHttpReader : public vcl::TComponent {
public:
    explicit TCustomHttpReader(vcl::TComponent* AOwner);
    ~TCustomHttpReader() override;

    std::string URL;

    const std::string& LocalPath() const { return FLocalPath; }
    // Stores the folder ending in the folder separator (an empty one stays empty).
    void SetLocalPath(const std::string& Value);

    TReadProgress OnProgress;
    TReadFinish OnCopired;
    vcl::TNotifyEvent OnError;
    // A transfer that breaks for a cause that may pass (a broken connection, a silence,
    // a server's passing trouble) is tried again, Retries times at most, going on from
    // what arrived; OnRetry tells of each wait, which a stop or the program's close ends.
    TReadRetry OnRetry;
    int Retries = 5;
    // How long a second of those waits lasts, the server's Retry-After included: a time
    // scale, which only tests change.
    std::chrono::milliseconds RetrySecond{1000};
    // At most this many connections fetch one file, where the server offers ranges of
    // one version and the file is large enough to pay for them; 1 is one connection.
    int Connections = DefaultConnections;
    static constexpr int DefaultConnections = 8;

    // Runs one transfer; false at once while one is in progress.
    bool Read();
    // The worker's OnThreadEnd: collects its outcome and raises OnCopired or OnError.
    void ThreadTerminated(vcl::TObject* Sender);

    THttpReaderThread* ReaderThread() const { return FReaderThread; }
    // The bytes of an earlier transfer that the running one went on from; 0 when it
    // started from the beginning, or none runs. Known by its first progress report.
    std::int64_t ResumedFrom() const;
    // How many connections the running transfer fetches over now: 1, or 0 when none
    // runs. Read it in OnProgress.
    int RunningConnections() const;
    // The URL the running or last transfer was started with; URL may have changed since.
    const std::string& TransferURL() const { return FTransferURL; }
    bool Succeeded() const { return FSucceeded; }
    // Why the last transfer failed, in a line for the user; read it in OnError.
    const std::string& ErrorReason() const { return FErrorReason; }

private:
    void Abandon();

    std::string FLocalPath;
    THttpReaderThread* FReaderThread = nullptr;  // frees itself; not owned
    bool FSucceeded = false;
    std::string FErrorReason;
    std::string FTransferURL;
    // Turned false by the destructor, for a Read or handler still on the stack.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class THttpReader : public TCustomHttpReader {
public:
    using TCustomHttpReader::TCustomHttpReader;
};
