#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// A file created (or emptied) for writing through a buffer. Every failure shows in a
// result: a write that could not be made, a close that could not flush, or a file
// whose name went away meanwhile (its folder removed), so that its bytes are lost.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Close(); }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const std::string& name);
    bool Write(const void* data, std::size_t size);
    // Writes out what is buffered and closes; false when that failed or no file is open.
    bool Close();

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
};
