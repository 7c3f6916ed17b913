#include "httpreader/PartFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "httpreader/ByteCount.h"
#include "httpreader/TextEncoding.h"

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

// Other names a part for the same file may take, beside the first.
constexpr int MaxPartNames = 100;
// A name the folder takes; the part's suffix must fit beside the file's name.
constexpr std::size_t NameMax = 255;

// Holds the part against this program's other instances for as long as it is open, so
// that two of them never write one part.
bool LockPart(int descriptor) {
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

// Opens an existing regular file to look at and write, never through a symbolic link,
// never waiting on a pipe that stands in its place, and only when no other instance of
// the program holds it.
int OpenExisting(int folder, const char* name) {
    const int descriptor = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (descriptor >= 0 &&
        (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !LockPart(descriptor))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool IsOursFrom(int descriptor, const std::string& url) {
    const bool ours = ReadAttribute(descriptor, PartAttribute::Part) ||
                      ReadAttribute(descriptor, PartAttribute::Total);
    return ours && ReadAttribute(descriptor, PartAttribute::OriginUrl) == url;
}

// The folder part of a path and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// `file` plus `suffix`, the file's name cut to leave room, never inside a character.
std::string PartNameFor(const std::string& file, const std::string& suffix) {
    const std::string name = SplitPath(file).second;
    const std::string_view base = encoding::CutUtf8(name, NameMax - suffix.size());
    return file.substr(0, file.size() - name.size()) + std::string(base) + suffix;
}

}  // namespace

PartFile::PartFile(std::string name, int descriptor, bool marked)
    : name_(std::move(name)), marked_(marked) {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) {
        device_ = status.st_dev;
        inode_ = status.st_ino;
        size_ = status.st_size;
    }
    file_.Adopt(descriptor);
}

PartFile::~PartFile() {
    if (!finished_ && !marked_) {
        Discard();
    }
}

std::unique_ptr<PartFile> PartFile::FindByOrigin(const std::string& folder,
                                                 const std::string& url) {
    const std::string path = folder.empty() ? "." : folder;
    const Folder directory(::opendir(path.c_str()));
    if (!directory) {
        return nullptr;
    }
    std::unique_ptr<PartFile> best;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (!name.ends_with(Suffix) || entry->d_type == DT_DIR || entry->d_type == DT_LNK) {
            continue;
        }
        const int descriptor = OpenExisting(::dirfd(directory.get()), entry->d_name);
        if (descriptor < 0) {
            continue;
        }
        if (!IsOursFrom(descriptor, url)) {
            ::close(descriptor);
            continue;
        }
        std::unique_ptr<PartFile> part(new PartFile(folder + entry->d_name, descriptor, true));
        const auto at = part->ResumeAt();
        const auto bestAt = best ? best->ResumeAt() : std::nullopt;
        if (!best || (at && (!bestAt || at->Done.Size() > bestAt->Done.Size()))) {
            best = std::move(part);
        }
    }
    return best;
}

std::unique_ptr<PartFile> PartFile::Create(const std::string& target, const std::string& url,
                                           const ResumePoint& point) {
    const auto [folder, ignored] = SplitPath(target);
    const Folder directory(::opendir(folder.c_str()));
    if (!directory) {
        return nullptr;
    }
    const int folderFd = ::dirfd(directory.get());
    for (int n = 0; n < MaxPartNames; ++n) {
        const std::string suffix = n == 0 ? Suffix : "." + std::to_string(n) + Suffix;
        const std::string name = PartNameFor(target, suffix);
        const std::string last = SplitPath(name).second;
        std::unique_ptr<PartFile> part;
        const int created =
            ::openat(folderFd, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0) {
            LockPart(created);  // new, so nobody else holds it
            part.reset(new PartFile(name, created, false));
        } else if (errno == EEXIST) {
            // An earlier part of this same link is emptied and taken; any other is left be.
            const int existing = OpenExisting(folderFd, last.c_str());
            if (existing < 0) {
                continue;
            }
            if (!IsOursFrom(existing, url)) {
                ::close(existing);
                continue;
            }
            part.reset(new PartFile(name, existing, false));
            part->file_.RemoveAttribute(PartAttribute::Validator);
            part->file_.RemoveAttribute(PartAttribute::Total);
            part->file_.RemoveAttribute(PartAttribute::Ranges);
            if (!part->file_.Truncate()) {
                part->marked_ = true;  // ours all the same: kept for a later transfer
                return nullptr;
            }
            part->size_ = 0;
        } else {
            return nullptr;
        }
        part->marked_ = part->file_.SetAttribute(PartAttribute::Part, "1") &&
                        part->file_.SetAttribute(PartAttribute::OriginUrl, url);
        if (part->marked_ && point.Total >= 0 && IsUsableValidator(point.Validator)) {
            part->file_.SetAttribute(PartAttribute::Validator, point.Validator);
            part->file_.SetAttribute(PartAttribute::Total, std::to_string(point.Total));
        }
        return part;
    }
    return nullptr;
}

std::optional<ResumePoint> PartFile::ResumeAt() const {
    const auto validator = file_.Attribute(PartAttribute::Validator);
    const auto totalText = file_.Attribute(PartAttribute::Total);
    if (size_ == 0 || !validator || !IsUsableValidator(*validator) || !totalText) {
        return std::nullopt;
    }
    const auto total = ParseByteCount(*totalText);
    if (!total) {
        return std::nullopt;
    }
    if (const auto mapText = file_.Attribute(PartAttribute::Ranges)) {
        // A map that does not fit the part it is on is not trusted.
        const auto map = ByteRanges::Parse(*mapText, *total);
        if (!map || size_ != *total || map->Size() == 0 || map->Size() == *total) {
            return std::nullopt;
        }
        return ResumePoint{map->Gaps(*total).Ranges().front().Begin, *total, *validator, *map,
                           true};
    }
    if (size_ >= *total) {
        return std::nullopt;
    }
    return ResumePoint{size_, *total, *validator, ByteRanges({{0, size_}}), false};
}

bool PartFile::Write(const void* data, std::size_t size) {
    return file_.Write(data, size);
}

bool PartFile::BeginRanges(std::int64_t total, const ByteRanges& done) {
    if (!file_.Reserve(total)) {
        return false;
    }
    size_ = total;
    // Without a map the part would read as a whole file's worth of bytes in order.
    return !marked_ || SaveMap(done);
}

bool PartFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    return file_.WriteAt(offset, data, size);
}

bool PartFile::SaveMap(const ByteRanges& done) {
    return file_.Sync() && file_.SetAttribute(PartAttribute::Ranges, done.Text());
}

bool PartFile::Complete() {
    return file_.Flush();
}

std::string PartFile::Rename(const std::function<std::string(const std::string& part)>& rename) {
    // Renamed while it is open and marked: a part that could not take its name stays one
    // that a later transfer can tell for its own.
    const std::string saved = rename(name_);
    if (saved.empty()) {
        return saved;
    }
    const int error = errno;
    for (const char* mark : {PartAttribute::Part, PartAttribute::Validator, PartAttribute::Total,
                             PartAttribute::Ranges}) {
        file_.RemoveAttribute(mark);
    }
    name_ = saved;
    finished_ = true;
    file_.Close();
    errno = error;
    return saved;
}

void PartFile::Discard() {
    file_.Close();
    Unlink();
    finished_ = true;
}

void PartFile::Unlink() {
    struct stat status {};
    if (::lstat(name_.c_str(), &status) == 0 && status.st_dev == device_ &&
        status.st_ino == inode_) {
        ::unlink(name_.c_str());
    }
}
