#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/DiskError.h"

namespace platform::files {

// What tells one file from another on the host: device and inode, or volume serial and
// file index.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    std::int64_t Size = 0;
    FileIdentity Identity;
    // Names the file still has; 0 once its last one is gone.
    std::uint32_t Links = 0;
};

// An open regular file, held until it is closed or destroyed, with the path it was
// opened under (UTF-8). Made by Folder; movable, not copyable. Every call that can fail
// returns the DiskError it met, empty on success.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return handle_ != Invalid; }
    const std::string& Path() const { return path_; }

    // All of `data` at `offset`, whatever the system takes in one call.
    DiskError WriteAt(std::int64_t offset, const void* data, std::size_t size) const;
    // Has the system put every byte written on the disk.
    DiskError Sync() const;
    // Room on the disk for `size` bytes; a file system that cannot reserve gets a file of
    // at least that size with holes.
    DiskError Reserve(std::int64_t size) const;
    DiskError Truncate(std::int64_t size) const;
    std::optional<FileStatus> Status() const;

    // Small named values kept with the file (extended attributes, alternate data
    // streams or a side file, as the host has), named "user.<name>" as on Linux.
    DiskError SetMark(const std::string& name, const std::string& value) const;
    std::optional<std::string> Mark(const std::string& name) const;
    // A mark that is not there is no failure.
    void RemoveMark(const std::string& name) const;
    // Tells the host that the file came from `url` (without credentials), as a browser's
    // downloads do where the host keeps such a mark.
    void MarkDownloadedFrom(const std::string& url) const;

    // Gives the open file the name `path` in one step, with its marks. With `replace` a
    // file of that name is replaced at once; without, a taken name fails with Exists.
    DiskError MoveTo(const std::string& path, bool replace);

    // Closes; the error of a close that failed.
    DiskError Close();

    // The host's handle: a descriptor, or a HANDLE.
    using Native = std::intptr_t;
    static constexpr Native Invalid = -1;
    File(Native handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    Native NativeHandle() const { return handle_; }

private:
    Native handle_ = Invalid;
    std::string path_;
};

}  // namespace platform::files
