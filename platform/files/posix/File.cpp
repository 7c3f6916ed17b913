/*
 * Implements File on POSIX over a plain descriptor: writes at an offset, flushing, growing and
 * cutting the size, identity from fstat, extended attributes as marks, and renames that can refuse
 * to replace. Every call works on the stored descriptor. path_ is used only by MoveTo, which
 * renames by name and then records the new path. A moved-from File holds Invalid, and Close on it
 * returns success without a system call.
 */
#include "platform/files/File.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {

namespace {

// Values this program keeps are short; a longer one is not one of them.
constexpr std::size_t MarkLimit = 4096;

int Descriptor(File::Native handle) {
    return static_cast<int>(handle);
}

// Failure reads errno, so this has to wrap the system call directly, with nothing in between.
DiskError Result(bool done) {
    return done ? DiskError() : DiskError::Last();
}

}  // namespace

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, Invalid)), path_(std::move(other.path_)) {
}

// The self check matters: without it, Close would shut the very descriptor about to be taken back
// from `other`.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, Invalid);
        path_ = std::move(other.path_);
    }
    return *this;
}

DiskError File::WriteAt(std::int64_t offset, const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const char*>(data);
    // pwrite may write fewer bytes than asked, so the pointer, offset and count all move on by
    // what was written. For example, with 10000 bytes and 4096 written, the next call starts at
    // offset+4096 with 5904 left.
    while (size > 0) {
        const ssize_t written = ::pwrite(Descriptor(handle_), bytes, size, offset);
        if (written < 0) {
            // An interrupted call is simply tried again with the same arguments.
            if (errno == EINTR) {
                continue;
            }
            return DiskError::Last();
        }
        bytes += written;
        offset += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

DiskError File::Sync() const {
    // fdatasync flushes the data and only the metadata needed to read it back, not times such as
    // the last access.
    return Result(::fdatasync(Descriptor(handle_)) == 0);
}

DiskError File::Reserve(std::int64_t size) const {
    const int descriptor = Descriptor(handle_);
    // Mode 0 allocates the blocks and raises the size to `size` if the file was shorter.
    if (::fallocate(descriptor, 0, 0, size) == 0) {
        return {};
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return DiskError::Last();  // a full disk, say
    }
    // This fallback grows the file only when it is shorter, so a reservation never cuts data. For
    // example, a 150-byte file asked for 100 stays at 150 and reports success.
    struct stat status {};
    return Result(::fstat(descriptor, &status) == 0 &&
                  (status.st_size >= size || ::ftruncate(descriptor, size) == 0));
}

DiskError File::Truncate(std::int64_t size) const {
    return Result(::ftruncate(Descriptor(handle_), size) == 0);
}

std::optional<FileStatus> File::Status() const {
    struct stat status {};
    if (::fstat(Descriptor(handle_), &status) != 0) {
        return std::nullopt;
    }
    // Device plus inode names the same file whatever path reaches it; RemoveIfSame compares
    // against this pair.
    return FileStatus{
        status.st_size,
        {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
        static_cast<std::uint32_t>(status.st_nlink)};
}

DiskError File::SetMark(const std::string& name, const std::string& value) const {
    return Result(::fsetxattr(Descriptor(handle_), name.c_str(), value.data(), value.size(), 0) ==
                  0);
}

std::optional<std::string> File::Mark(const std::string& name) const {
    // The buffer is MarkLimit bytes; a longer value makes fgetxattr fail with ERANGE, which gives
    // nullopt.
    std::string value(MarkLimit, '\0');
    const ssize_t size = ::fgetxattr(Descriptor(handle_), name.c_str(), value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

void File::RemoveMark(const std::string& name) const {
    ::fremovexattr(Descriptor(handle_), name.c_str());
}

void File::MarkDownloadedFrom(const std::string&) const {
    // The origin attribute that every part carries already says where it came from.
}

DiskError File::MoveTo(const std::string& path, bool replace) {
    bool moved = false;
    // rename replaces an existing target in one step. renameat2 with RENAME_NOREPLACE fails with
    // EEXIST instead, which maps to Exists.
    if (replace) {
        moved = std::rename(path_.c_str(), path.c_str()) == 0;
    } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) ==
               0) {
        moved = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot refuse to replace in the rename itself: a new link is
        // refused as well when the name is taken.
        moved = ::link(path_.c_str(), path.c_str()) == 0;
        // The old name is removed only after the new one exists, so the file always has a name.
        if (moved) {
            ::unlink(path_.c_str());
        }
    }
    if (!moved) {
        return DiskError::Last();
    }
    // path_ changes only after a successful move, so a failed one leaves the File on its old path.
    path_ = path;
    return {};
}

DiskError File::Close() {
    if (handle_ == Invalid) {
        return {};
    }
    // The handle becomes Invalid before close returns, so a second Close succeeds at once.
    const bool closed = ::close(Descriptor(std::exchange(handle_, Invalid))) == 0;
    return Result(closed);
}

}  // namespace platform::files
