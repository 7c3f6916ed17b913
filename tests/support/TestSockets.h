#pragma once

// The few socket calls the test server makes, over POSIX sockets on Linux and Winsock
// on Windows (posix/ and win32/), so that the same server runs in both builds' tests.

#include <cstddef>
#include <cstdint>

namespace testsockets {

using Socket = std::intptr_t;
inline constexpr Socket NoSocket = -1;

// What Wait found a socket ready for.
enum Ready : int { Readable = 1, Writable = 2, Broken = 4 };

// A signal that ends every Wait at once, from any thread, for good: the server's stop.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void Signal();
    Socket Watched() const { return watched_; }

private:
    Socket watched_ = NoSocket;  // readable once signalled
    Socket signalling_ = NoSocket;
};

// A listening socket on 127.0.0.1 at a free port, which `port` receives; throws
// std::runtime_error when there is none.
Socket ListenOnLoopback(std::uint16_t& port);
// The next connection, non-blocking; NoSocket when accepting failed.
Socket Accept(Socket listener);

// Waits at most `milliseconds` for `socket` to be ready for `events` (Readable,
// Writable) or for `wakeup`; answers what `socket` is ready for, 0 for nothing.
// `socket` may be NoSocket, to wait for the wakeup alone.
int Wait(Socket socket, int events, const Wakeup& wakeup, int milliseconds);

// Bytes sent or received; 0 from ReceiveSome for an orderly end; WouldBlock when
// nothing could be done yet, Failed when the connection broke.
inline constexpr long WouldBlock = -1;
inline constexpr long Failed = -2;
long SendSome(Socket socket, const char* data, std::size_t size);
long ReceiveSome(Socket socket, char* buffer, std::size_t size);

void ShutdownWrite(Socket socket);
// The next Close sends a reset instead of an orderly end.
void ResetOnClose(Socket socket);
void Close(Socket socket);

}  // namespace testsockets
