/*
 * POSIX forms of the path helpers: entries are looked up by name with lstat or stat, marks are
 * extended attributes read without following a link, and a removal first checks identity.
 * Separators are only '/', and names pass through unchanged.
 */
#include "platform/files/Paths.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {

namespace {

constexpr std::size_t MarkLimit = 4096;

}  // namespace

std::optional<EntryKind> KindOf(const std::string& path, DiskError& error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // A missing name is an answer, not a failure. Other errors give nullopt and fill `error`.
        if (errno == ENOENT) {
            return EntryKind::Missing;
        }
        error = DiskError::Last();
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        return EntryKind::Regular;
    }
    if (S_ISLNK(status.st_mode)) {
        return EntryKind::Link;
    }
    return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool IsExistingFileOrFolder(const std::string& path) {
    // A NUL would end the name the system sees before the one asked about.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat status {};
    // stat follows links, so a dangling link fails and counts as none.
    return ::stat(path.c_str(), &status) == 0 &&
           (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
}

std::optional<std::string> ReadMark(const std::string& path, const std::string& name) {
    std::string value(MarkLimit, '\0');
    // lgetxattr reads the attribute of a link itself, not of its target.
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

void RemoveIfSame(const std::string& path, const FileIdentity& identity) {
    struct stat status {};
    // The name is unlinked only if device and inode still match, so a file put there since is left
    // alone. Extended attributes go with the inode.
    if (::lstat(path.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_dev) == identity.Volume &&
        static_cast<std::uint64_t>(status.st_ino) == identity.Index) {
        ::unlink(path.c_str());
    }
}

std::size_t LastSeparator(std::string_view path) {
    return path.rfind('/');
}

std::string MakeNameSafeForHost(std::string name) {
    return name;
}

}  // namespace platform::files
