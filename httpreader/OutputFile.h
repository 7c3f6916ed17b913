#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/DiskError.h"
#include "platform/files/File.h"

// A file written through a buffer. Every failure shows in a result, with the disk's
// error: a write that could not be made, a close that could not flush, or a file whose
// name went away meanwhile (its folder removed), so that its bytes are lost.
class OutputFile {
public:
    using DiskError = platform::DiskError;

    OutputFile() = default;
    ~OutputFile() { Close(); }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Takes over an open regular file, to write after its end.
    bool Adopt(platform::files::File file);
    bool IsOpen() const { return file_.IsOpen(); }

    // Writes after what was written so far, through the buffer.
    DiskError Write(const void* data, std::size_t size);
    // Writes at `offset`, past the buffer: for a file filled in ranges, which Write is
    // not used on. Safe to call from several threads at once.
    DiskError WriteAt(std::int64_t offset, const void* data, std::size_t size) const;
    // Writes out what is buffered.
    DiskError Flush();
    // Writes out what is buffered and has the system put every byte on the disk.
    DiskError Sync();
    // Takes room on the disk for `size` bytes, so that a full disk shows now and the
    // ranges land in place; a file system that cannot do that gets a file of that size
    // with holes.
    DiskError Reserve(std::int64_t size);

    // The marks of the open file (extended attributes on Linux).
    DiskError SetAttribute(const char* attribute, const std::string& value);
    void RemoveAttribute(const char* attribute);
    std::optional<std::string> Attribute(const char* attribute) const;
    // Empties the open file, whatever it held.
    DiskError Truncate();

    // Gives the open file, with what is buffered, the name `path` (see File::MoveTo).
    DiskError MoveTo(const std::string& path, bool replace);
    const platform::files::File& Underlying() const { return file_; }

    // Writes out what is buffered and closes; the error when that failed or no file
    // is open.
    DiskError Close();

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    platform::files::File file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
    // Where the next byte of Write goes.
    std::int64_t end_ = 0;
    // A write that failed fails what follows, as a stream's error state does.
    DiskError failed_;
};

// The mark of the file `name`, not following a symbolic link; null when it has none of
// that name or the file system keeps none.
std::optional<std::string> ReadFileAttribute(const std::string& name, const char* attribute);
