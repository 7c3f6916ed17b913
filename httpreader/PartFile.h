#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "httpreader/ByteRanges.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "platform/files/DiskError.h"
#include "platform/files/File.h"

// A file in the making: the body of a download goes here until it is whole. A part is
// this program's when it carries the program's own attributes; one that another program
// writes (a browser names its downloads in progress the same way) is never emptied,
// appended to, renamed or removed. A part is looked at and written through one open
// file, opened without following a symbolic link, so that what was checked is what is
// written. Every step that touches the disk returns the disk's error, empty on success.
class PartFile {
public:
    ~PartFile();

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // The part that an earlier transfer of `url` left in `folder` (empty, or ending in
    // the folder separator), whatever its name: the one that can go on with the most
    // bytes, else any of them. Null when there is none.
    static std::unique_ptr<PartFile> FindByOrigin(const std::string& folder,
                                                  const std::string& url);

    // A new, empty part for the file `target`: `target` plus ".part", or another name
    // beside it when that one is taken by a part that is not an earlier one of `url`.
    // It is marked with `url` and, where it can go on later, with `point`'s version.
    // Null when none could be made; `error` says why.
    static std::unique_ptr<PartFile> Create(const std::string& target, const std::string& url,
                                            const ResumePoint& point, platform::DiskError& error);

    const std::string& Name() const { return name_; }
    // Where a transfer of the same version can go on: at the first byte that is not
    // here, of a whole that the part names, with what is here. Null when it cannot.
    std::optional<ResumePoint> ResumeAt() const;

    // Writes after the bytes written so far.
    platform::DiskError Write(const void* data, std::size_t size);

    // A part filled in ranges: takes room for the whole file and marks the part as one
    // whose bytes are those of its map, which starts as `done`.
    platform::DiskError BeginRanges(std::int64_t total, const ByteRanges& done);
    // Safe to call from several threads at once, each at offsets of its own.
    platform::DiskError WriteAt(std::int64_t offset, const void* data, std::size_t size) const;
    // Records which ranges are on disk, once the system has put them there, so that a
    // transfer that ends at any moment (a program killed, the power gone) leaves a map
    // that claims no byte that is not on the disk.
    platform::DiskError SaveMap(const ByteRanges& done);

    // Writes out what is buffered; no error when every byte is on its way to the disk.
    // The part is still this program's and open: rename it (Rename) or let it go.
    platform::DiskError Complete();
    // What renames the open part: to `path`, replacing a file there or not.
    using Move = std::function<platform::DiskError(const std::string& path, bool replace)>;
    // Gives the whole part the name `rename` chooses and makes with `Move` (see
    // SavedFile.h) while it is still open and ours, then keeps of the marks only the
    // origin, and closes. The name used, or empty when the rename failed: the part then
    // stays, marked, for a later transfer.
    std::string Rename(const std::function<std::string(const Move& move)>& rename);
    // Removes the part, which no transfer will go on with.
    void Discard();

    static constexpr const char* Suffix = ".part";

private:
    PartFile(std::string name, platform::files::File file, bool marked);
    // Removes the part's name, as long as it still names this very file.
    void Unlink();

    std::string name_;
    OutputFile file_;
    platform::files::FileIdentity identity_;
    std::int64_t size_ = 0;
    // Marks that could not be written (a file system without extended attributes) leave
    // a part that no later transfer could tell for ours: it goes when the transfer fails.
    bool marked_ = false;
    bool finished_ = false;
};
