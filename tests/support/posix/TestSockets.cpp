/*
 * Implements the test server's socket calls over POSIX. The wakeup is a non-blocking eventfd, the
 * listener sits on a loopback port the system picks, and accepted sockets are non-blocking. Sends
 * and receives map EAGAIN and EINTR to WouldBlock and any other error to Failed. Wait polls the
 * socket together with the wakeup.
 */
#include "tests/support/TestSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsockets {

// Nothing here reads the counter back, so once signalled the eventfd stays readable and every
// later Wait returns at once.
Wakeup::Wakeup() : watched_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (watched_ < 0) {
        throw std::runtime_error("TestServer: no eventfd");
    }
}

Wakeup::~Wakeup() {
    ::close(static_cast<int>(watched_));
}

void Wakeup::Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(static_cast<int>(watched_), &one, sizeof one);
}

Socket ListenOnLoopback(std::uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw std::runtime_error("TestServer: no socket");
    }
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, read back below through getsockname.
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        ::close(listener);
        throw std::runtime_error("TestServer: cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

Socket Accept(Socket listener) {
    const int client =
        ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return client < 0 ? NoSocket : client;
}

int Wait(Socket socket, int events, const Wakeup& wakeup, int milliseconds) {
    pollfd fds[2] = {{static_cast<int>(socket), 0, 0},
                     {static_cast<int>(wakeup.Watched()), POLLIN, 0}};
    if (events & Readable) {
        fds[0].events |= POLLIN;
    }
    if (events & Writable) {
        fds[0].events |= POLLOUT;
    }
    // poll skips a negative descriptor.
    if (::poll(fds, 2, milliseconds) <= 0) {
        // Also 0 when only the wakeup is readable, just as for a timeout.
        return 0;
    }
    int ready = 0;
    if (fds[0].revents & POLLIN) {
        ready |= Readable;
    }
    if (fds[0].revents & POLLOUT) {
        ready |= Writable;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) {
        ready |= Broken;
    }
    return ready;
}

long SendSome(Socket socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of a SIGPIPE that
    // would end the test process.
    const ssize_t sent = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        return errno == EAGAIN || errno == EINTR ? WouldBlock : Failed;
    }
    return static_cast<long>(sent);
}

long ReceiveSome(Socket socket, char* buffer, std::size_t size) {
    const ssize_t received = ::recv(static_cast<int>(socket), buffer, size, MSG_DONTWAIT);
    if (received < 0) {
        return errno == EAGAIN || errno == EINTR ? WouldBlock : Failed;
    }
    return static_cast<long>(received);
}

void ShutdownWrite(Socket socket) {
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void ResetOnClose(Socket socket) {
    // Linger on with a zero timeout makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void Close(Socket socket) {
    ::close(static_cast<int>(socket));
}

}  // namespace testsockets
