#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// A file written through a buffer. Every failure shows in a result: a write that could
// not be made, a close that could not flush, or a file whose name went away meanwhile
// (its folder removed), so that its bytes are lost.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Close(); }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Takes over an open descriptor of a regular file, to write after its end.
    bool Adopt(int descriptor);
    bool IsOpen() const { return file_ != nullptr; }

    // Writes after what was written so far, through the buffer.
    bool Write(const void* data, std::size_t size);
    // Writes at `offset`, past the buffer: for a file filled in ranges, which Write is
    // not used on.
    bool WriteAt(std::int64_t offset, const void* data, std::size_t size);
    // Writes out what is buffered; false when that failed.
    bool Flush();
    // Writes out what is buffered and has the system put every byte on the disk.
    bool Sync();
    // Takes room on the disk for `size` bytes, so that a full disk shows now and the
    // ranges land in place; a file system that cannot do that gets a file of that size
    // with holes. False when neither could be done.
    bool Reserve(std::int64_t size);

    // Extended attributes of the open file; false where the file system keeps none.
    bool SetAttribute(const char* attribute, const std::string& value);
    void RemoveAttribute(const char* attribute);
    std::optional<std::string> Attribute(const char* attribute) const;
    // Empties the open file, whatever it held.
    bool Truncate();

    // Writes out what is buffered and closes; false when that failed or no file is open.
    bool Close();

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
};

// The extended attribute of the file `name`, not following a symbolic link; null when
// it has none of that name or the file system keeps none.
std::optional<std::string> ReadFileAttribute(const std::string& name, const char* attribute);
// The same of an open file.
std::optional<std::string> ReadAttribute(int descriptor, const char* attribute);
