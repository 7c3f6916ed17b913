/*
 * Implements Folder on POSIX around a descriptor opened on the folder. Files are made and opened
 * with openat relative to that descriptor, so later changes to the working directory do not move
 * them. The path given to Open serves only to build each File's path through PathOf. Every File
 * handed out is held with a non-blocking flock, so another instance that opens the same file is
 * refused.
 */
#include "platform/files/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform::files {

namespace {

// Lets a unique_ptr close the listing, and the descriptor it took over, on every return.
struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Holds the file against this program's other instances for as long as it is open, so
// that two of them never write one part.
bool Lock(int descriptor) {
    // LOCK_NB makes a lock already held elsewhere fail at once with EWOULDBLOCK instead of
    // waiting.
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

// Only an open folder owns a descriptor; a default or moved-from one has nothing to close.
Folder::~Folder() {
    if (open_) {
        ::close(static_cast<int>(handle_));
    }
}

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, File::Invalid)),
      path_(std::move(other.path_)),
      open_(std::exchange(other.open_, false)) {
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (open_) {
            ::close(static_cast<int>(handle_));
        }
        handle_ = std::exchange(other.handle_, File::Invalid);
        path_ = std::move(other.path_);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

Folder Folder::Open(const std::string& path, DiskError& error) {
    Folder folder;
    const int descriptor =
        ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = DiskError::Last();
        // `error` is set only on failure, and the returned folder then has open_ false.
        return folder;
    }
    folder.handle_ = descriptor;
    folder.path_ = path;
    folder.open_ = true;
    return folder;
}

std::string Folder::PathOf(const std::string& name) const {
    if (path_.empty()) {
        return name;
    }
    // For example, "dl" or "dl/" with "a.part" both give "dl/a.part".
    return path_.back() == '/' ? path_ + name : path_ + '/' + name;
}

std::vector<std::string> Folder::EntriesEndingWith(std::string_view suffix) const {
    std::vector<std::string> names;
    // A listing of its own, so that the folder's descriptor stays where it was.
    const int listed = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) {
        return names;
    }
    // On success fdopendir owns `listed`; only on failure is it closed by hand.
    const std::unique_ptr<DIR, FolderCloser> directory(::fdopendir(listed));
    if (!directory) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        // The type comes from the listing itself, so no entry is followed. "." and ".." are
        // folders and drop out here.
        if (name.ends_with(suffix) && entry->d_type != DT_DIR && entry->d_type != DT_LNK) {
            names.emplace_back(name);
        }
    }
    return names;
}

File Folder::CreateNew(const std::string& name, DiskError& error) const {
    const int descriptor = ::openat(static_cast<int>(handle_), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = DiskError::Last();
        return {};
    }
    Lock(descriptor);  // new, so nobody else holds it
    return File(descriptor, PathOf(name));
}

File Folder::OpenExisting(const std::string& name, DiskError& error) const {
    const int descriptor = ::openat(static_cast<int>(handle_), name.c_str(),
                                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = DiskError::Last();
        return {};
    }
    struct stat status {};
    // The lock is tried only once the entry is known to be a regular file. A lock held elsewhere
    // ends here as Other.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !Lock(descriptor)) {
        error = S_ISDIR(status.st_mode) ? DiskError::FromSystem(EISDIR) : DiskError::Last();
        ::close(descriptor);
        return {};
    }
    return File(descriptor, PathOf(name));
}

}  // namespace platform::files
