#include "httpreader/SavedFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "httpreader/DownloadName.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"

namespace {

// Past this many taken names the folder is not one to add to.
constexpr int MaxNumber = 10000;

enum class Place { Free, Replace, Taken, Unusable };

Place PlaceOf(const std::string& path, bool mayReplace, const std::string& url) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? Place::Free : Place::Unusable;
    }
    // Only a file gives way, never a folder or anything else that holds that name.
    if (mayReplace && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
        return Place::Replace;
    }
    const bool earlierCopy =
        S_ISREG(status.st_mode) && ReadFileAttribute(path, PartAttribute::OriginUrl) == url;
    return earlierCopy ? Place::Replace : Place::Taken;
}

std::string Candidate(const std::string& name, int n) {
    return n == 0 ? name : NumberedFileName(name, n);
}

// Renames without replacing anything; EEXIST when the name is taken.
bool RenameToFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse to replace in the rename itself: a new link is
    // refused as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return false;
}

}  // namespace

std::string ChooseSavedFile(const std::string& folder, const std::string& name, bool mayReplace,
                            const std::string& url) {
    for (int n = 0; n < MaxNumber; ++n) {
        const std::string path = folder + Candidate(name, n);
        switch (PlaceOf(path, mayReplace && n == 0, url)) {
            case Place::Free:
            case Place::Replace:
                return path;
            case Place::Unusable:
                return {};
            case Place::Taken:
                break;
        }
    }
    return {};
}

std::string MoveToSavedFile(const std::string& partName, const std::string& folder,
                            const std::string& name, bool mayReplace, const std::string& url) {
    for (int n = 0; n < MaxNumber; ++n) {
        const std::string path = folder + Candidate(name, n);
        switch (PlaceOf(path, mayReplace && n == 0, url)) {
            case Place::Replace:
                if (std::rename(partName.c_str(), path.c_str()) == 0) {
                    return path;
                }
                return {};
            case Place::Free:
                if (RenameToFree(partName, path)) {
                    return path;
                }
                if (errno != EEXIST) {
                    return {};
                }
                break;
            case Place::Unusable:
                return {};
            case Place::Taken:
                break;
        }
    }
    return {};
}
