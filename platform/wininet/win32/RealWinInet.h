#pragma once

// The few calls of the system's WinInet that the backend makes, in a namespace of their
// own: the real <wininet.h> is included by RealWinInet.cpp alone, so that its
// extern "C" functions never meet ours of the same names (platform/wininet/WinInet.h).
// Requests run asynchronously, so that a stop request or a timeout of ours ends a wait
// at once: in Wine, closing a handle does not end a blocked synchronous call.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace realinet {

struct HandleCloser {
    void operator()(void* handle) const;
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// What the asynchronous calls on one request handle report. WinInet holds it until the
// handle is gone for good, which may be after the request was closed, so a late report
// or a late read into `buffer` finds it still there.
class Completion {
public:
    Completion();
    ~Completion();
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    enum class Outcome { Completed, Stopped, TimedOut };
    // Before a call that may complete later.
    void Arm();
    // Waits for the report of the pending call, at most `limit`, and not past a stop
    // request of the calling thread.
    Outcome Wait(std::chrono::milliseconds limit);
    void Report(bool succeeded, DWORD error);

    bool succeeded = false;
    DWORD error = 0;
    // Where a pending query puts its count, and a pending read its bytes and count:
    // WinInet writes them when the call completes, maybe after the caller gave up.
    DWORD available = 0;
    std::vector<char> buffer;
    DWORD bytesRead = 0;
    // Where a pending read of what has arrived keeps its buffer's address and length,
    // and WinInet its count: an INTERNET_BUFFERSA, which <wininet.h> alone declares.
    struct ReadRecord;
    std::unique_ptr<ReadRecord> readRecord;

private:
    HANDLE done_;
    HANDLE stopped_;
};

// How a call went: done now, pending (its report comes to the request's Completion),
// or failed (the reason in GetLastError).
enum class Call { Done, Pending, Failed };

UniqueHandle OpenSession(const std::string& agent, DWORD accessType, const std::string& proxy,
                         const std::string& bypass);
UniqueHandle Connect(void* session, const std::string& host, std::uint16_t port);
struct RequestFlags {
    bool http10 = false;
    bool tls = false;
    bool reload = false;
};
UniqueHandle OpenRequest(void* connection, const std::string& verb, const std::string& target,
                         RequestFlags flags, const std::shared_ptr<Completion>& completion);
void SetTimeouts(void* request, DWORD connectMs, DWORD receiveMs);

Call SendRequest(void* request, const std::wstring& headers);
// The count comes to the Completion's `available`.
Call QueryDataAvailable(void* request, Completion& completion);
// A pending read fills the Completion's buffer and count.
Call ReadFile(void* request, Completion& completion, DWORD size);
// Reads what has arrived, up to `size`, without waiting for more (IRF_NO_WAIT): none
// when nothing has, which a query of the data available then tells from the body's
// end. The count comes to the Completion's `bytesRead`, once the call is done: call
// ReadArrivedCount after a pending one completed, which may tell none (Wine's notice).
Call ReadArrived(void* request, Completion& completion, DWORD size);
void ReadArrivedCount(Completion& completion);

// The status line and header lines of the response, as the server sent their bytes.
bool RawHeaders(void* request, std::string& headers);

// The error that the Internet client of WinInet.h gives for `error` of the system's
// WinInet, and the words on it: the certificate's faults, named in several ways, are
// one to the worker, with the words kept for the details.
DWORD Translate(DWORD error, std::string& words);

// How many connections one server may have at once, for every session from now on.
void AllowConnectionsPerServer(DWORD count);

}  // namespace realinet
