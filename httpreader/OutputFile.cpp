#include "httpreader/OutputFile.h"

#include <filesystem>
#include <system_error>

bool OutputFile::Create(const std::string& name) {
    Close();
    if (name.empty()) {
        return false;
    }
    file_ = std::fopen(name.c_str(), "wb");
    if (!file_) {
        return false;
    }
    name_ = name;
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
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    buffer_.reset();
    // Writes into a file that has lost its name still succeed, and then vanish.
    std::error_code error;
    const bool stillThere = std::filesystem::exists(name_, error);
    return written && closed && stillThere;
}
