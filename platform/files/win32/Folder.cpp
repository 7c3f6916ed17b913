#include "platform/files/Folder.h"

#include <windows.h>

#include <memory>

#include "platform/base/win32/WideText.h"
#include "platform/files/win32/Handles.h"
#include "platform/files/win32/Marks.h"
#include "platform/files/win32/SystemPath.h"

namespace platform::files {

namespace {

// Read and write for marks and data, DELETE for a rename through the handle. No sharing:
// the file is this process's alone while it is open, which holds it against the
// program's other instances as a lock would.
constexpr DWORD Access = GENERIC_READ | GENERIC_WRITE | DELETE;

File Opened(HANDLE handle, std::string path, DiskError& error) {
    if (handle == INVALID_HANDLE_VALUE) {
        error = DiskError::Last();
        return {};
    }
    return File(reinterpret_cast<File::Native>(handle), std::move(path));
}

}  // namespace

Folder::~Folder() = default;

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, File::Invalid)),
      path_(std::move(other.path_)),
      open_(std::exchange(other.open_, false)) {
}

Folder& Folder::operator=(Folder&& other) noexcept {
    handle_ = std::exchange(other.handle_, File::Invalid);
    path_ = std::move(other.path_);
    open_ = std::exchange(other.open_, false);
    return *this;
}

Folder Folder::Open(const std::string& path, DiskError& error) {
    Folder folder;
    const std::optional<std::wstring> wide = win32::SystemPath(path.empty() ? "." : path, error);
    if (!wide) {
        return folder;
    }
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = DiskError::Last();
        return folder;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = DiskError::FromSystem(ERROR_DIRECTORY);
        return folder;
    }
    folder.path_ = path;
    folder.open_ = true;
    return folder;
}

std::string Folder::PathOf(const std::string& name) const {
    if (path_.empty()) {
        return name;
    }
    return path_.back() == '/' || path_.back() == '\\' ? path_ + name : path_ + '\\' + name;
}

std::vector<std::string> Folder::EntriesEndingWith(std::string_view suffix) const {
    std::vector<std::string> names;
    DiskError error;
    const std::optional<std::wstring> pattern = win32::SystemPath(PathOf("*"), error);
    if (!pattern) {
        return names;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE first =
        ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) {
        return names;
    }
    const std::unique_ptr<void, win32::SearchCloser> search(first);
    do {
        // A link or a junction is told by its reparse point, without following it.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            continue;
        }
        std::string name = Narrow(entry.cFileName);
        if (name.ends_with(suffix) && !win32::IsSideFileName(name)) {
            names.push_back(std::move(name));
        }
    } while (::FindNextFileW(first, &entry));
    return names;
}

File Folder::CreateNew(const std::string& name, DiskError& error) const {
    std::string path = PathOf(name);
    const std::optional<std::wstring> wide = win32::SystemPath(path, error);
    if (!wide) {
        return {};
    }
    const HANDLE handle = ::CreateFileW(wide->c_str(), Access, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // A side file left by a file of this name that went without it is not this one's.
        win32::RemoveSideFile(*wide);
    }
    return Opened(handle, std::move(path), error);
}

File Folder::OpenExisting(const std::string& name, DiskError& error) const {
    std::string path = PathOf(name);
    const std::optional<std::wstring> wide = win32::SystemPath(path, error);
    if (!wide) {
        return {};
    }
    // Never through a link: the reparse point itself is opened, and refused below. Wine
    // shows a link made on its Linux side as a plain file and opens through it; Windows
    // has no such links.
    const HANDLE handle = ::CreateFileW(wide->c_str(), Access, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    File file = Opened(handle, std::move(path), error);
    if (!file.IsOpen()) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || ::GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        error = DiskError::FromSystem(ERROR_ACCESS_DENIED);
        return {};
    }
    return file;
}

}  // namespace platform::files
