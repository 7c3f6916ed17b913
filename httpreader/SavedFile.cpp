/*
 * Picks a path for a finished download by trying the name as given, then numbered variants, up to
 * MaxNumber candidates. PlaceOf sorts each candidate into free, replaceable, taken or unusable
 * from the entry's kind and its OriginUrl attribute. MoveToSavedFile walks the same candidates but
 * renames as it goes, so a name that got occupied between the look and the rename moves on to the
 * next number.
 */
#include "httpreader/SavedFile.h"

#include "httpreader/DownloadName.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "platform/files/Paths.h"

namespace files = platform::files;
using platform::DiskError;

namespace {

// Past this many taken names the folder is not one to add to.
constexpr int MaxNumber = 10000;

enum class Place { Free, Replace, Taken, Unusable };

Place PlaceOf(const std::string& path, bool mayReplace, const std::string& url, DiskError& error) {
    const auto kind = files::KindOf(path, error);
    // A null kind means the path could not be inspected; the whole search stops rather than
    // skipping this name.
    if (!kind) {
        return Place::Unusable;
    }
    if (*kind == files::EntryKind::Missing) {
        return Place::Free;
    }
    // Only a file gives way, never a folder or anything else that holds that name.
    const bool isFile = *kind == files::EntryKind::Regular;
    if (mayReplace && (isFile || *kind == files::EntryKind::Link)) {
        return Place::Replace;
    }
    // An earlier copy is recognised only on a regular file whose origin URL attribute equals url.
    const bool earlierCopy = isFile && ReadFileAttribute(path, PartAttribute::OriginUrl) == url;
    return earlierCopy ? Place::Replace : Place::Taken;
}

std::string Candidate(const std::string& name, int n) {
    return n == 0 ? name : NumberedFileName(name, n);
}

}  // namespace

std::string ChooseSavedFile(const std::string& folder, const std::string& name, bool mayReplace,
                            const std::string& url, DiskError& error) {
    for (int n = 0; n < MaxNumber; ++n) {
        const std::string path = folder + Candidate(name, n);
        // mayReplace holds only for n 0. If a.txt exists and mayReplace is true, a.txt itself is
        // returned; numbered names are replaced only as earlier copies of the same url.
        switch (PlaceOf(path, mayReplace && n == 0, url, error)) {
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

std::string MoveToSavedFile(const PartFile::Move& move, const std::string& folder,
                            const std::string& name, bool mayReplace, const std::string& url,
                            DiskError& error) {
    for (int n = 0; n < MaxNumber; ++n) {
        const std::string path = folder + Candidate(name, n);
        switch (PlaceOf(path, mayReplace && n == 0, url, error)) {
            case Place::Replace:
                error = move(path, true);
                return error.Failed() ? std::string() : path;
            case Place::Free:
                // The rename does not overwrite. A Kind::Exists failure means another file took
                // the name since PlaceOf looked, so the loop tries the next number; any other
                // error ends the move.
                error = move(path, false);
                if (!error.Failed()) {
                    return path;
                }
                if (error.GetKind() != DiskError::Kind::Exists) {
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
