#include "platform/files/Paths.h"

#include <windows.h>

#include "platform/files/WindowsNames.h"
#include "platform/files/win32/Handles.h"
#include "platform/files/win32/Marks.h"
#include "platform/files/win32/SystemPath.h"

namespace platform::files {

namespace {

// The file itself, not what a link names, for its attributes alone: any other process
// may hold it meanwhile.
HANDLE OpenToLookAt(const std::wstring& path, DWORD access) {
    return ::CreateFileW(
        path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A path from a drive's root (C:\...) or from a share's (\\host\share...); not the
// device and raw namespaces (\\.\ and \\?\), which name more than files.
bool IsWholePath(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) {
        return true;
    }
    if (path.size() < 5 || !separator(path[0]) || !separator(path[1])) {
        return false;
    }
    const std::string_view rest = path.substr(2);
    const std::string_view host = rest.substr(0, rest.find_first_of("\\/"));
    return !host.empty() && host != "." && host != "?" && host.size() < rest.size();
}

}  // namespace

bool IsExistingFileOrFolder(const std::string& path) {
    if (path.find('\0') != std::string::npos || !IsWholePath(path)) {
        return false;
    }
    // The last name must be one Windows takes as it is: not a device (C:\x\NUL is
    // there in every folder), not a stream of a file ("a.txt:s"), no wildcard, and not
    // one that Windows would trim to another.
    const std::string last = path.substr(LastSeparator(path) + 1);
    if (!last.empty() && WindowsSafeName(last) != last) {
        return false;
    }
    DiskError refused;
    const std::optional<std::wstring> exact = win32::SystemPath(path, refused);
    if (!exact) {
        return false;
    }
    const std::wstring& wide = *exact;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link counts by what it leads to; a dangling one leads nowhere.
        const win32::Handle target(
            ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!target.IsOpen() || ::GetFileType(target.Get()) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(target.Get(), &info)) {
            return false;
        }
        attributes = info.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

std::optional<EntryKind> KindOf(const std::string& path, DiskError& error) {
    const std::size_t separator = LastSeparator(path);
    const std::string last = separator == std::string::npos ? path : path.substr(separator + 1);
    // A search names one entry only where the name holds no wildcard.
    if (last.find_first_of("*?") != std::string::npos) {
        error = DiskError::FromSystem(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    const std::optional<std::wstring> wide = win32::SystemPath(path, error);
    if (!wide) {
        return std::nullopt;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE found = ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // As lstat's ENOENT: the name is free, or its folder is gone, which the rename
        // that follows tells.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return EntryKind::Missing;
        }
        error = DiskError::FromSystem(static_cast<int>(code));
        return std::nullopt;
    }
    ::FindClose(found);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // dwReserved0 holds the reparse tag: links and junctions, not placeholders of a
        // cloud folder or deduplicated files, which are files.
        if (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT) {
            return EntryKind::Link;
        }
    }
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return EntryKind::Folder;
    }
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        return EntryKind::Other;
    }
    return EntryKind::Regular;
}

std::optional<std::string> ReadMark(const std::string& path, const std::string& name) {
    DiskError error;
    const std::optional<std::wstring> wide = win32::SystemPath(path, error);
    if (!wide) {
        return std::nullopt;
    }
    const win32::Handle file(OpenToLookAt(*wide, FILE_READ_ATTRIBUTES));
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    return win32::ReadMarkAt(*wide, win32::HasNamedStreams(file.Get()), name);
}

void RemoveIfSame(const std::string& path, const FileIdentity& identity) {
    DiskError error;
    const std::optional<std::wstring> wide = win32::SystemPath(path, error);
    if (!wide) {
        return;
    }
    bool removed = false;
    {
        const win32::Handle file(OpenToLookAt(*wide, DELETE | FILE_READ_ATTRIBUTES));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file.IsOpen() || !::GetFileInformationByHandle(file.Get(), &info) ||
            info.dwVolumeSerialNumber != identity.Volume ||
            ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) !=
                identity.Index) {
            return;
        }
        // Removed through the handle that was checked, so that no other file of that
        // name, made meanwhile, goes in its place.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        removed = ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                               sizeof disposition);
    }
    if (removed) {
        win32::RemoveSideFile(*wide);
    }
}

std::size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

std::string MakeNameSafeForHost(std::string name) {
    return WindowsSafeName(std::move(name));
}

}  // namespace platform::files
