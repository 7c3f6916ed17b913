#pragma once

#include <cstddef>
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

    bool Write(const void* data, std::size_t size);
    // Writes out what is buffered; false when that failed.
    bool Flush();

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
