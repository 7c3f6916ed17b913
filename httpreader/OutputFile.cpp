#include "httpreader/OutputFile.h"

#include <sys/stat.h>

bool OutputFile::Create(const std::string& name) {
    Close();
    if (name.empty()) {
        return false;
    }
    file_ = std::fopen(name.c_str(), "wb");
    if (!file_) {
        return false;
    }
    buffer_ = std::make_unique<char[]>(BufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, BufferSize);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    return file_ && std::fwrite(data, 1, size, file_) == size;
}

bool OutputFile::Close() {
    if (!file_) {
        return false;
    }
    // Writes into a file that has lost its last name still succeed, and then vanish.
    struct stat status {};
    const bool named = ::fstat(fileno(file_), &status) == 0 && status.st_nlink > 0;
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    buffer_.reset();
    return written && closed && named;
}
