#include "httpreader/THttpReader.h"

#include "httpreader/THttpReaderThread.h"
#include "platform/files/Paths.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"

TCustomHttpReader::TCustomHttpReader(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {
}

TCustomHttpReader::~TCustomHttpReader() {
    *FAlive = false;
    Abandon();
}

// The worker is told to stop, and nothing it reports afterwards is handled.
void TCustomHttpReader::Abandon() {
    if (FReaderThread) {
        FReaderThread->Terminate();
    }
}

void TCustomHttpReader::SetLocalPath(const std::string& Value) {
    if (Value == FLocalPath) {
        return;
    }
    FLocalPath = Value;
    // Any of the host's separators ends a folder: Windows takes "C:/data/" as well.
    if (!FLocalPath.empty() &&
        platform::files::LastSeparator(FLocalPath) != FLocalPath.size() - 1) {
        FLocalPath += vcl::PathDelim;
    }
}

bool TCustomHttpReader::Read() {
    if (FReaderThread) {
        return false;
    }
    // The worker frees itself after its OnThreadEnd has been handled.
    auto* Worker = new THttpReaderThread;
    Worker->URL = URL;
    Worker->LocalPath = FLocalPath;
    Worker->OnProgress = OnProgress;
    Worker->OnRetry = OnRetry;
    Worker->Retries = Retries;
    Worker->RetrySecond = RetrySecond;
    Worker->Connections = Connections;
    // A reader destroyed meanwhile has abandoned the transfer: its end goes unheard.
    Worker->OnThreadEnd = vcl::TNotifyEvent(this, [this, Alive = FAlive](vcl::TObject* Sender) {
        if (*Alive) {
            ThreadTerminated(Sender);
        }
    });
    try {
        Worker->Start();
    } catch (...) {
        delete Worker;
        throw;
    }
    FReaderThread = Worker;
    FTransferURL = URL;

    const std::shared_ptr<bool> Alive = FAlive;
    while (*Alive && FReaderThread) {
        vcl::Application->HandleMessage();
        // A close of the program waits for a transfer, but not for the next try of one.
        if (*Alive && FReaderThread && vcl::Application->Terminated() &&
            FReaderThread->WaitingToRetry()) {
            // As after a stop: the end of the abandoned transfer goes unheard.
            Abandon();
            *FAlive = false;
            FAlive = std::make_shared<bool>(true);
            FReaderThread = nullptr;
            return false;
        }
    }
    return *Alive && FSucceeded;
}

std::int64_t TCustomHttpReader::ResumedFrom() const {
    return FReaderThread ? FReaderThread->ResumedFrom() : 0;
}

int TCustomHttpReader::RunningConnections() const {
    return FReaderThread ? FReaderThread->RunningConnections() : 0;
}

void TCustomHttpReader::ThreadTerminated(vcl::TObject* /*Sender*/) {
    const std::shared_ptr<bool> Alive = FAlive;
    const auto EndTransfer = [&] {
        if (*Alive) {
            FReaderThread = nullptr;
        }
    };
    FSucceeded = FReaderThread->Succeeded();
    FErrorReason = FSucceeded ? std::string() : FReaderThread->Failure().Reason;
    try {
        if (FSucceeded) {
            OnCopired(this, FReaderThread->FileSize(), FReaderThread->LocalFileName());
        } else {
            OnError(this);
        }
    } catch (...) {
        EndTransfer();
        throw;
    }
    EndTransfer();
}
