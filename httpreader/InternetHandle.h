#pragma once

#include <utility>

#include "platform/wininet/WinInet.h"

// Closes its Internet client handle when it leaves its scope, on every path; a handle
// that failed to open is closed as well, which the Internet client accepts.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~InternetHandle() { InternetCloseHandle(handle_); }

    InternetHandle(InternetHandle&& other) noexcept : handle_(other.Release()) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        if (this != &other) {
            InternetCloseHandle(std::exchange(handle_, other.Release()));
        }
        return *this;
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    operator HINTERNET() const { return handle_; }
    // Hands the handle to whoever closes it now.
    HINTERNET Release() { return std::exchange(handle_, nullptr); }

private:
    HINTERNET handle_;
};
