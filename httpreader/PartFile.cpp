/*
 * Manages the part file beside a download target. It finds one left by an earlier transfer of the
 * same URL, or creates one under a free name, and reads from its marks where to resume. The marks
 * record that the file is a part and its origin URL, and may add the validator, the total and, for
 * ranged transfers, a map of done ranges. Bytes arrive through Write in order, or through WriteAt
 * after BeginRanges, with SaveMap recording progress. Complete flushes, and Rename gives the part
 * its final name and drops the part marks. An unfinished part that is not marked deletes itself
 * when destroyed; a marked one stays for a later transfer.
 */
#include "httpreader/PartFile.h"

#include <string_view>
#include <utility>

#include "httpreader/ByteCount.h"
#include "httpreader/TextEncoding.h"
#include "httpreader/TransferFailure.h"
#include "platform/files/Folder.h"
#include "platform/files/Paths.h"

namespace files = platform::files;
using platform::DiskError;

namespace {

// Other names a part for the same file may take, beside the first.
constexpr int MaxPartNames = 100;
// A name the folder takes; the part's suffix must fit beside the file's name.
constexpr std::size_t NameMax = 255;

// Needs a Part or Total mark and an OriginUrl mark equal to `url`; a missing OriginUrl compares as
// null and fails.
bool IsOursFrom(const files::File& file, const std::string& url) {
    const bool ours = file.Mark(PartAttribute::Part) || file.Mark(PartAttribute::Total);
    return ours && file.Mark(PartAttribute::OriginUrl) == url;
}

// The folder part of a path and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = files::LastSeparator(path);
    if (slash == std::string::npos) {
        // A bare name lies in the current folder.
        return {".", path};
    }
    // "/a.zip" gives {"/", "a.zip"}, and "dir/a.zip" gives {"dir", "a.zip"}.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// `file` plus `suffix`, the file's name cut to leave room, never inside a character.
std::string PartNameFor(const std::string& file, const std::string& suffix) {
    const std::string name = SplitPath(file).second;
    // With a 10-byte suffix the name keeps at most 245 bytes, cut on a character boundary.
    const std::string_view base = encoding::CutUtf8(name, NameMax - suffix.size());
    // The folder prefix stays as written.
    return file.substr(0, file.size() - name.size()) + std::string(base) + suffix;
}

}  // namespace

PartFile::PartFile(std::string name, files::File file, bool marked)
    : name_(std::move(name)), marked_(marked) {
    // When Status fails, identity_ and size_ keep their initial values; Unlink later passes
    // identity_ along with the name.
    if (const auto status = file.Status()) {
        identity_ = status->Identity;
        size_ = status->Size;
    }
    file_.Adopt(std::move(file));
}

PartFile::~PartFile() {
    // A marked part is left for a later transfer to find; an unmarked one could not be found
    // again, so it is deleted.
    if (!finished_ && !marked_) {
        Discard();
    }
}

std::unique_ptr<PartFile> PartFile::FindByOrigin(const std::string& folder,
                                                 const std::string& url) {
    // A failure here or on an entry only skips that folder or entry.
    DiskError ignored;
    const files::Folder directory = files::Folder::Open(folder, ignored);
    if (!directory.IsOpen()) {
        return nullptr;
    }
    std::unique_ptr<PartFile> best;
    for (const std::string& name : directory.EntriesEndingWith(Suffix)) {
        files::File file = directory.OpenExisting(name, ignored);
        if (!file.IsOpen() || !IsOursFrom(file, url)) {
            continue;
        }
        // Built as marked, so a candidate dropped for a better one is not deleted by its
        // destructor.
        std::unique_ptr<PartFile> part(new PartFile(folder + name, std::move(file), true));
        const auto at = part->ResumeAt();
        const auto bestAt = best ? best->ResumeAt() : std::nullopt;
        // The resumable part with the most done bytes wins. A part that cannot resume is kept only
        // until a resumable one shows up: after parts with 500 and 300 done bytes, the 500 stays.
        if (!best || (at && (!bestAt || at->Done.Size() > bestAt->Done.Size()))) {
            best = std::move(part);
        }
    }
    return best;
}

std::unique_ptr<PartFile> PartFile::Create(const std::string& target, const std::string& url,
                                           const ResumePoint& point, DiskError& error) {
    const auto [folder, ignored] = SplitPath(target);
    const files::Folder directory = files::Folder::Open(folder, error);
    if (!directory.IsOpen()) {
        return nullptr;
    }
    // Tries Suffix, then ".1" plus Suffix, up to ".99" plus Suffix.
    for (int n = 0; n < MaxPartNames; ++n) {
        const std::string suffix = n == 0 ? Suffix : "." + std::to_string(n) + Suffix;
        const std::string name = PartNameFor(target, suffix);
        const std::string last = SplitPath(name).second;
        std::unique_ptr<PartFile> part;
        // Cleared each round, so an Exists from one name does not carry into the next.
        error = {};
        files::File created = directory.CreateNew(last, error);
        if (created.IsOpen()) {
            part.reset(new PartFile(name, std::move(created), false));
        } else if (error.GetKind() == DiskError::Kind::Exists) {
            // An earlier part of this same link is emptied and taken; any other is left be.
            files::File existing = directory.OpenExisting(last, error);
            if (!existing.IsOpen() || !IsOursFrom(existing, url)) {
                // Another URL's part, or one that cannot be opened, is left alone and the next
                // name is tried.
                continue;
            }
            part.reset(new PartFile(name, std::move(existing), false));
            // The old resume marks go before the bytes do, so they never describe the emptied
            // file.
            part->file_.RemoveAttribute(PartAttribute::Validator);
            part->file_.RemoveAttribute(PartAttribute::Total);
            part->file_.RemoveAttribute(PartAttribute::Ranges);
            error = part->file_.Truncate();
            if (error.Failed()) {
                // Returning null destroys `part`, and marked_ keeps its destructor from deleting
                // the file.
                part->marked_ = true;  // ours all the same: kept for a later transfer
                return nullptr;
            }
            part->size_ = 0;
        } else {
            return nullptr;
        }
        // Marked only when both marks stick; an unmarked part is deleted on destruction unless it
        // was renamed.
        part->marked_ = !part->file_.SetAttribute(PartAttribute::Part, "1").Failed() &&
                        !part->file_.SetAttribute(PartAttribute::OriginUrl, url).Failed();
        // Without a usable validator and a known total, ResumeAt gives null for this part.
        if (part->marked_ && point.Total >= 0 && IsUsableValidator(point.Validator)) {
            part->file_.SetAttribute(PartAttribute::Validator, point.Validator);
            part->file_.SetAttribute(PartAttribute::Total, std::to_string(point.Total));
        }
        return part;
    }
    // Every name belongs to another part or could not be opened.
    return nullptr;
}

std::optional<ResumePoint> PartFile::ResumeAt() const {
    const auto validator = file_.Attribute(PartAttribute::Validator);
    const auto totalText = file_.Attribute(PartAttribute::Total);
    // An empty part has nothing to resume.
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
        // A map needs the full-size file that BeginRanges reserves, with some but not all bytes
        // done.
        if (!map || size_ != *total || map->Size() == 0 || map->Size() == *total) {
            return std::nullopt;
        }
        // Resumes at the first gap: with 0–300 and 500–1000 of 1000 done, at 300.
        return ResumePoint{map->Gaps(*total).Ranges().front().Begin, *total, *validator, *map,
                           true};
    }
    // A part of 400 bytes out of 1000 resumes at 400; one as large as its total or larger gives
    // nothing.
    if (size_ >= *total) {
        return std::nullopt;
    }
    return ResumePoint{size_, *total, *validator, ByteRanges({{0, size_}}), false};
}

DiskError PartFile::Write(const void* data, std::size_t size) {
    return file_.Write(data, size);
}

DiskError PartFile::BeginRanges(std::int64_t total, const ByteRanges& done) {
    // Reserve flushes first, so bytes written in order land before the ranges.
    if (const DiskError error = file_.Reserve(total); error.Failed()) {
        return error;
    }
    // Matches ResumeAt's check that a part with a map is as large as its total.
    size_ = total;
    // Without a map the part would read as a whole file's worth of bytes in order.
    return marked_ ? SaveMap(done) : DiskError();
}

DiskError PartFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) const {
    return file_.WriteAt(offset, data, size);
}

DiskError PartFile::SaveMap(const ByteRanges& done) {
    // Synced before the map is saved, so the map never counts bytes not yet on the disk.
    if (const DiskError error = file_.Sync(); error.Failed()) {
        return error;
    }
    return file_.SetAttribute(PartAttribute::Ranges, done.Text());
}

DiskError PartFile::Complete() {
    // Only flushes; the part keeps its marks and name until Rename.
    return file_.Flush();
}

std::string PartFile::Rename(const std::function<std::string(const Move& move)>& rename) {
    // Renamed while it is open and marked: a part that could not take its name stays one
    // that a later transfer can tell for its own.
    const std::string saved = rename(
        [this](const std::string& path, bool replace) { return file_.MoveTo(path, replace); });
    // An empty name means the move failed; the part stays open and marked.
    if (saved.empty()) {
        return saved;
    }
    // OriginUrl is kept, since it is read just below.
    for (const char* mark : {PartAttribute::Part, PartAttribute::Validator, PartAttribute::Total,
                             PartAttribute::Ranges}) {
        file_.RemoveAttribute(mark);
    }
    if (const auto origin = file_.Attribute(PartAttribute::OriginUrl)) {
        // The downloaded-from mark gets the origin without credentials.
        file_.Underlying().MarkDownloadedFrom(WithoutCredentials(*origin));
    }
    name_ = saved;
    // Set so that the destructor does not discard the renamed file.
    finished_ = true;
    file_.Close();
    return saved;
}

void PartFile::Discard() {
    // Closed before its name is removed.
    file_.Close();
    Unlink();
    finished_ = true;
}

void PartFile::Unlink() {
    files::RemoveIfSame(name_, identity_);
}
