#include "platform/files/File.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files/win32/Marks.h"
#include "platform/files/win32/SystemPath.h"

namespace platform::files {

namespace {

HANDLE Of(File::Native handle) {
    return reinterpret_cast<HANDLE>(handle);
}

DiskError Result(bool done) {
    return done ? DiskError() : DiskError::Last();
}

// The largest piece one ReadFile or WriteFile takes.
constexpr std::size_t Piece = 1u << 30;

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// The NT form of a path, which a rename on an open handle needs: "\??\C:\dir\name", or
// "\??\UNC\server\share\name".
std::wstring NtPath(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written);
    if (full.starts_with(L"\\\\?\\")) {
        return L"\\??\\" + full.substr(4);
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\??\\UNC\\" + full.substr(2);
    }
    return L"\\??\\" + full;
}

// A file system that cannot rename an open file (some network shares): the file is
// closed, renamed by name, which replaces at once as well, and opened again.
DiskError MoveByName(File::Native& handle, const std::wstring& from, const std::wstring& to,
                     bool replace) {
    ::CloseHandle(Of(std::exchange(handle, File::Invalid)));
    const bool moved =
        ::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
    const DiskError error = moved ? DiskError() : DiskError::Last();
    const HANDLE reopened =
        ::CreateFileW((moved ? to : from).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (reopened != INVALID_HANDLE_VALUE) {
        handle = reinterpret_cast<File::Native>(reopened);
    }
    return error;
}

}  // namespace

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, Invalid)), path_(std::move(other.path_)) {
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, Invalid);
        path_ = std::move(other.path_);
    }
    return *this;
}

DiskError File::WriteAt(std::int64_t offset, const void* data, std::size_t size) const {
    // A handle opened without FILE_FLAG_OVERLAPPED writes at the offset and waits, and
    // the system keeps calls from several threads apart.
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!::WriteFile(Of(handle_), bytes, static_cast<DWORD>(std::min(size, Piece)), &written,
                         &at)) {
            return DiskError::Last();
        }
        bytes += written;
        offset += written;
        size -= written;
    }
    return {};
}

DiskError File::Sync() const {
    return Result(::FlushFileBuffers(Of(handle_)));
}

DiskError File::Reserve(std::int64_t size) const {
    const auto status = Status();
    if (!status) {
        return DiskError::Last();
    }
    if (status->Size >= size) {
        return {};
    }
    // Room first, so that a full disk shows now; a file system that keeps no allocation
    // apart from the end still gets the end, and the bytes between read as zeros.
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = size;
    if (!::SetFileInformationByHandle(Of(handle_), FileAllocationInfo, &room, sizeof room)) {
        const DiskError error = DiskError::Last();
        if (error.GetKind() == DiskError::Kind::Full) {
            return error;
        }
    }
    return Truncate(size);
}

DiskError File::Truncate(std::int64_t size) const {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return Result(::SetFileInformationByHandle(Of(handle_), FileEndOfFileInfo, &end, sizeof end));
}

std::optional<FileStatus> File::Status() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Of(handle_), &info)) {
        return std::nullopt;
    }
    return FileStatus{
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                  info.nFileSizeLow),
        {info.dwVolumeSerialNumber,
         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        info.nNumberOfLinks};
}

DiskError File::SetMark(const std::string& name, const std::string& value) const {
    DiskError error;
    const std::optional<std::wstring> path = win32::SystemPath(path_, error);
    if (!path) {
        return error;
    }
    return DiskError::FromSystem(static_cast<int>(
        win32::WriteMarkAt(*path, win32::HasNamedStreams(Of(handle_)), name, value)));
}

std::optional<std::string> File::Mark(const std::string& name) const {
    DiskError error;
    const std::optional<std::wstring> path = win32::SystemPath(path_, error);
    return path ? win32::ReadMarkAt(*path, win32::HasNamedStreams(Of(handle_)), name)
                : std::nullopt;
}

void File::RemoveMark(const std::string& name) const {
    DiskError error;
    if (const std::optional<std::wstring> path = win32::SystemPath(path_, error)) {
        win32::RemoveMarkAt(*path, win32::HasNamedStreams(Of(handle_)), name);
    }
}

void File::MarkDownloadedFrom(const std::string& url) const {
    DiskError error;
    const std::optional<std::wstring> path = win32::SystemPath(path_, error);
    // Without streams there is nowhere the shell would look for it.
    if (path && win32::HasNamedStreams(Of(handle_))) {
        win32::WriteZoneIdentifier(*path, url);
    }
}

DiskError File::MoveTo(const std::string& path, bool replace) {
    // Renamed through the open handle (opened with DELETE access), so that the file
    // stays this program's alone all through: no other process can open it between.
    DiskError refused;
    const std::optional<std::wstring> wideFrom = win32::SystemPath(path_, refused);
    const std::optional<std::wstring> wideTo = win32::SystemPath(path, refused);
    if (!wideFrom || !wideTo) {
        return refused;
    }
    const std::wstring& from = *wideFrom;
    const std::wstring& to = *wideTo;
    const std::wstring target = NtPath(to);
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> block(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(target.begin(), target.end(), info->FileName);
    if (!::SetFileInformationByHandle(Of(handle_), FileRenameInfo, info,
                                      static_cast<DWORD>(block.size()))) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
            error != ERROR_INVALID_FUNCTION) {
            return DiskError::FromSystem(static_cast<int>(error));
        }
        if (const DiskError moved = MoveByName(handle_, from, to, replace); moved.Failed()) {
            return moved;
        }
    }
    win32::MoveSideFile(from, to);
    path_ = path;
    return {};
}

DiskError File::Close() {
    if (handle_ == Invalid) {
        return {};
    }
    return Result(::CloseHandle(Of(std::exchange(handle_, Invalid))));
}

}  // namespace platform::files
