#pragma once

#include <windows.h>

namespace platform::files::win32 {

// A file handle that this scope opened and closes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (IsOpen()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// For a std::unique_ptr that holds a FindFirstFile search.
struct SearchCloser {
    void operator()(HANDLE search) const { ::FindClose(search); }
};

}  // namespace platform::files::win32
