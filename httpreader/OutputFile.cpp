/*
 * Wraps a platform file with a 64 KiB buffer for writes in order at end_, plus positional writes
 * that bypass the buffer for filling a file by ranges. Adopt must come first: it records the
 * file's size as end_ and allocates the buffer. Write gathers bytes and Flush lands them at end_,
 * moving end_ on. A failed write is kept in failed_, and later Write and Flush calls return it
 * until Adopt, Truncate or Close clears it. Sync, Reserve and MoveTo flush first, so buffered
 * bytes reach the file before the operation.
 */
#include "httpreader/OutputFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/files/Paths.h"

namespace {

// What a call on no open file fails with: it is gone as far as anyone can tell.
platform::DiskError NoFile() {
    // The same kind Close reports for a file whose last name vanished.
    return {platform::DiskError::Kind::NotFound, 0};
}

}  // namespace

bool OutputFile::Adopt(platform::files::File file) {
    // Any earlier file is flushed and closed first; that result is dropped.
    Close();
    if (!file.IsOpen()) {
        return false;
    }
    const auto status = file.Status();
    if (!status) {
        return false;
    }
    // Not in append mode: a file filled in ranges is written at offsets.
    file_ = std::move(file);
    // Writing resumes after existing bytes: a 1000-byte file gets its next Write at offset 1000.
    end_ = status->Size;
    buffered_ = 0;
    failed_ = {};
    buffer_ = std::make_unique<char[]>(BufferSize);
    return true;
}

OutputFile::DiskError OutputFile::Write(const void* data, std::size_t size) {
    if (!file_.IsOpen()) {
        return NoFile();
    }
    if (failed_.Failed()) {
        return failed_;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Only with an empty buffer, since buffered bytes must land first. For 102400 bytes with
        // 10 buffered, 65526 fill the buffer and are flushed, then 36874 stay buffered.
        if (buffered_ == 0 && size >= BufferSize) {
            // A large write goes past the buffer, as a stream's does.
            failed_ = file_.WriteAt(end_, bytes, size);
            if (failed_.Failed()) {
                return failed_;
            }
            end_ += static_cast<std::int64_t>(size);
            return {};
        }
        const std::size_t taken = std::min(size, BufferSize - buffered_);
        std::memcpy(buffer_.get() + buffered_, bytes, taken);
        buffered_ += taken;
        bytes += taken;
        size -= taken;
        // A full buffer is flushed at once, so buffered_ stays below BufferSize between calls.
        if (buffered_ == BufferSize) {
            if (const DiskError error = Flush(); error.Failed()) {
                return error;
            }
        }
    }
    return {};
}

OutputFile::DiskError OutputFile::WriteAt(std::int64_t offset, const void* data,
                                          std::size_t size) const {
    if (!file_.IsOpen()) {
        return NoFile();
    }
    // Neither end_ nor failed_ is touched, so a failure here does not stop later Write calls.
    return file_.WriteAt(offset, data, size);
}

OutputFile::DiskError OutputFile::Flush() {
    if (!file_.IsOpen()) {
        return NoFile();
    }
    if (failed_.Failed() || buffered_ == 0) {
        return failed_;
    }
    failed_ = file_.WriteAt(end_, buffer_.get(), buffered_);
    // On failure the bytes stay buffered and end_ stays put.
    if (!failed_.Failed()) {
        end_ += static_cast<std::int64_t>(buffered_);
        buffered_ = 0;
    }
    return failed_;
}

OutputFile::DiskError OutputFile::Sync() {
    if (const DiskError error = Flush(); error.Failed()) {
        return error;
    }
    return file_.Sync();
}

OutputFile::DiskError OutputFile::Reserve(std::int64_t size) {
    if (const DiskError error = Flush(); error.Failed()) {
        return error;
    }
    return file_.Reserve(size);
}

OutputFile::DiskError OutputFile::SetAttribute(const char* attribute, const std::string& value) {
    return file_.IsOpen() ? file_.SetMark(attribute, value) : NoFile();
}

void OutputFile::RemoveAttribute(const char* attribute) {
    if (file_.IsOpen()) {
        file_.RemoveMark(attribute);
    }
}

std::optional<std::string> OutputFile::Attribute(const char* attribute) const {
    return file_.IsOpen() ? file_.Mark(attribute) : std::nullopt;
}

OutputFile::DiskError OutputFile::Truncate() {
    if (!file_.IsOpen()) {
        return NoFile();
    }
    // What is buffered would land after the end; it is dropped with the rest.
    buffered_ = 0;
    if (const DiskError error = file_.Truncate(0); error.Failed()) {
        return error;
    }
    end_ = 0;
    failed_ = {};
    return {};
}

OutputFile::DiskError OutputFile::MoveTo(const std::string& path, bool replace) {
    if (const DiskError error = Flush(); error.Failed()) {
        return error;
    }
    return file_.MoveTo(path, replace);
}

OutputFile::DiskError OutputFile::Close() {
    if (!file_.IsOpen()) {
        return NoFile();
    }
    // Held, not returned, so the file is closed whatever the flush gave.
    const DiskError written = Flush();
    // Writes into a file that has lost its last name still succeed, and then vanish.
    const auto status = file_.Status();
    // Asked before closing, while the file is open; a failed query counts as no name.
    const bool named = status && status->Links > 0;
    const DiskError closed = file_.Close();
    buffer_.reset();
    buffered_ = 0;
    failed_ = {};
    // The flush error is reported first, then the close error, then a lost name.
    if (written.Failed()) {
        return written;
    }
    if (closed.Failed()) {
        return closed;
    }
    return named ? DiskError() : NoFile();  // its folder went away
}

std::optional<std::string> ReadFileAttribute(const std::string& name, const char* attribute) {
    // Reads by path, with no OutputFile open.
    return platform::files::ReadMark(name, attribute);
}
