#include "httpreader/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

bool OutputFile::Adopt(int descriptor) {
    Close();
    if (descriptor < 0) {
        return false;
    }
    // Not in append mode: a file filled in ranges is written at offsets.
    file_ = ::fdopen(descriptor, "wb");
    if (!file_) {
        ::close(descriptor);
        return false;
    }
    ::fseeko(file_, 0, SEEK_END);
    buffer_ = std::make_unique<char[]>(BufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, BufferSize);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    return file_ && std::fwrite(data, 1, size, file_) == size;
}

bool OutputFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
    if (!file_) {
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fileno(file_), bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        offset += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Sync() {
    return Flush() && ::fdatasync(fileno(file_)) == 0;
}

bool OutputFile::Reserve(std::int64_t size) {
    if (!file_ || !Flush()) {
        return false;
    }
    const int descriptor = fileno(file_);
    if (::fallocate(descriptor, 0, 0, size) == 0) {
        return true;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;  // a full disk, say
    }
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 &&
           (status.st_size >= size || ::ftruncate(descriptor, size) == 0);
}

bool OutputFile::SetAttribute(const char* attribute, const std::string& value) {
    return file_ && ::fsetxattr(fileno(file_), attribute, value.data(), value.size(), 0) == 0;
}

void OutputFile::RemoveAttribute(const char* attribute) {
    if (file_) {
        // An attribute that is not there is no failure that anyone should hear of.
        const int error = errno;
        ::fremovexattr(fileno(file_), attribute);
        errno = error;
    }
}

bool OutputFile::Flush() {
    return file_ && std::fflush(file_) == 0 && std::ferror(file_) == 0;
}

std::optional<std::string> OutputFile::Attribute(const char* attribute) const {
    return file_ ? ReadAttribute(fileno(file_), attribute) : std::nullopt;
}

bool OutputFile::Truncate() {
    return file_ && std::fflush(file_) == 0 && ::ftruncate(fileno(file_), 0) == 0 &&
           ::fseeko(file_, 0, SEEK_SET) == 0;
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
    if (written && closed && !named) {
        errno = ENOENT;  // its folder went away
    }
    return written && closed && named;
}

namespace {

// Values this program keeps are short; a longer one is not one of them.
constexpr std::size_t AttributeLimit = 4096;

std::optional<std::string> AttributeValue(std::string value, ssize_t size) {
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

}  // namespace

std::optional<std::string> ReadFileAttribute(const std::string& name, const char* attribute) {
    std::string value(AttributeLimit, '\0');
    const ssize_t size = ::lgetxattr(name.c_str(), attribute, value.data(), value.size());
    return AttributeValue(std::move(value), size);
}

std::optional<std::string> ReadAttribute(int descriptor, const char* attribute) {
    std::string value(AttributeLimit, '\0');
    const ssize_t size = ::fgetxattr(descriptor, attribute, value.data(), value.size());
    return AttributeValue(std::move(value), size);
}
