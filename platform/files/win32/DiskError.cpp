/*
 * Maps Windows error codes to the program's error kinds and renders a code as the system's own
 * message. Codes travel as int, so they are cast back to DWORD to match the constants.
 */
#include "platform/files/DiskError.h"

#include <windows.h>

#include <memory>

#include "platform/base/win32/WideText.h"

namespace platform {

DiskError DiskError::FromSystem(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_SUCCESS:
            return {};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64 does not name
            return {Kind::Full, code};
        case ERROR_WRITE_PROTECT:
            return {Kind::ReadOnly, code};
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return {Kind::NoPermission, code};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        // Network path errors and ERROR_DIRECTORY count as not found, so Folder::Open on a file
        // gives the same kind as ENOTDIR does on POSIX.
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_DRIVE:
            return {Kind::NotFound, code};
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return {Kind::Exists, code};
        case ERROR_FILENAME_EXCED_RANGE:
            return {Kind::NameTooLong, code};
        default:
            return {Kind::Other, code};
    }
}

DiskError DiskError::Last() {
    return FromSystem(static_cast<int>(::GetLastError()));
}

std::string DiskError::Text() const {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text and store its address in
    // `buffer`, hence the cast of its address. Language 0 lets the system choose.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code_), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // It is owned before the length check, so the text is freed on every path; a null buffer is
    // never passed to LocalFree.
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
    if (length == 0) {
        // For example, code 5 with no message gives "error 5".
        return "error " + std::to_string(code_);
    }
    std::wstring text(buffer, length);
    // The system's sentences end in a full stop and a line break; the reason goes on.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    return Narrow(text);
}

}  // namespace platform
