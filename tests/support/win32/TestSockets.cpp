/*
 * Implements the test server's socket calls over Winsock, which is started on the first listen.
 * The wakeup is a connected loopback pair, and Wait uses WSAPoll. Accepted sockets are switched to
 * non-blocking, so SendSome and ReceiveSome report WSAEWOULDBLOCK as WouldBlock and any other
 * error as Failed. Close ignores NoSocket.
 */
#include "tests/support/TestSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>

namespace testsockets {

namespace {

// Winsock is started once, for the whole test program.
void StartWinsock() {
    // A function-local static runs WSAStartup once, even under concurrent first calls; a failure
    // is kept, so every later call throws too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("TestServer: no Winsock");
    }
}

SOCKET Native(Socket socket) {
    return static_cast<SOCKET>(socket);
}

void MakeNonBlocking(SOCKET socket) {
    u_long yes = 1;
    ioctlsocket(socket, FIONBIO, &yes);
}

}  // namespace

// Windows has no eventfd: the wakeup is a loopback connection whose one end turns
// readable when the other sends a byte.
Wakeup::Wakeup() {
    std::uint16_t port = 0;
    // A blocking connect to a listening loopback socket completes from the backlog before accept
    // runs, so one thread can make both ends.
    const Socket listener = ListenOnLoopback(port);
    const SOCKET out = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (out == INVALID_SOCKET ||
        ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close(listener);
        throw std::runtime_error("TestServer: no wakeup connection");
    }
    const SOCKET in = ::accept(Native(listener), nullptr, nullptr);
    // The listener only serves to make the pair and is closed as soon as its one connection is
    // accepted.
    Close(listener);
    if (in == INVALID_SOCKET) {
        ::closesocket(out);
        throw std::runtime_error("TestServer: no wakeup connection");
    }
    watched_ = static_cast<Socket>(in);
    signalling_ = static_cast<Socket>(out);
}

Wakeup::~Wakeup() {
    Close(watched_);
    Close(signalling_);
}

void Wakeup::Signal() {
    // One byte leaves the watched end readable; nothing here reads it, so the wakeup stays
    // signalled.
    const char byte = 1;
    ::send(Native(signalling_), &byte, 1, 0);
}

Socket ListenOnLoopback(std::uint16_t& port) {
    StartWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        throw std::runtime_error("TestServer: no socket");
    }
    // Not SO_REUSEADDR: on Windows it lets another socket take a port in use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        ::closesocket(listener);
        throw std::runtime_error("TestServer: cannot listen");
    }
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return static_cast<Socket>(listener);
}

Socket Accept(Socket listener) {
    // Winsock sockets start out blocking and there is no accept4 flag, so the accepted socket is
    // switched afterwards.
    const SOCKET client = ::accept(Native(listener), nullptr, nullptr);
    if (client == INVALID_SOCKET) {
        return NoSocket;
    }
    MakeNonBlocking(client);
    return static_cast<Socket>(client);
}

int Wait(Socket socket, int events, const Wakeup& wakeup, int milliseconds) {
    WSAPOLLFD fds[2] = {{Native(socket), 0, 0}, {Native(wakeup.Watched()), POLLRDNORM, 0}};
    if (events & Readable) {
        fds[0].events |= POLLRDNORM;
    }
    if (events & Writable) {
        fds[0].events |= POLLWRNORM;
    }
    WSAPOLLFD* first = fds;
    ULONG count = 2;
    // With NoSocket only the wakeup entry is polled, and the answer is 0 since there is no socket
    // to report on.
    if (socket == NoSocket) {
        first = fds + 1;
        count = 1;
    }
    if (WSAPoll(first, count, milliseconds) <= 0 || socket == NoSocket) {
        return 0;
    }
    int ready = 0;
    if (fds[0].revents & POLLRDNORM) {
        ready |= Readable;
    }
    if (fds[0].revents & POLLWRNORM) {
        ready |= Writable;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) {
        ready |= Broken;
    }
    return ready;
}

long SendSome(Socket socket, const char* data, std::size_t size) {
    // send takes an int length: capping at 1 << 30 (1073741824) keeps the cast in range, and a
    // larger size comes back as a partial count.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int sent = ::send(Native(socket), data, chunk, 0);
    if (sent == SOCKET_ERROR) {
        return WSAGetLastError() == WSAEWOULDBLOCK ? WouldBlock : Failed;
    }
    return sent;
}

long ReceiveSome(Socket socket, char* buffer, std::size_t size) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int received = ::recv(Native(socket), buffer, chunk, 0);
    if (received == SOCKET_ERROR) {
        return WSAGetLastError() == WSAEWOULDBLOCK ? WouldBlock : Failed;
    }
    return received;
}

void ShutdownWrite(Socket socket) {
    ::shutdown(Native(socket), SD_SEND);
}

void ResetOnClose(Socket socket) {
    // Linger on with a zero timeout makes closesocket abort the connection with a reset.
    const linger abort{1, 0};
    ::setsockopt(Native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
}

void Close(Socket socket) {
    if (socket != NoSocket) {
        ::closesocket(Native(socket));
    }
}

}  // namespace testsockets
