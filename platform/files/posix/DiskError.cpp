/*
 * Maps POSIX errno values to the program's error kinds and turns a code into the system's text.
 * Last reads errno, so it has to run straight after the failing call, before anything else can
 * change errno.
 */
#include "platform/files/DiskError.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Several codes can share one kind: ENOSPC and EDQUOT both give Full. Any code not listed keeps
// its number under Other.
DiskError DiskError::FromSystem(int code) {
    switch (code) {
        case 0:
            return {};
        case ENOSPC:
        case EDQUOT:
            return {Kind::Full, code};
        case EROFS:
            return {Kind::ReadOnly, code};
        case EACCES:
        case EPERM:
            return {Kind::NoPermission, code};
        case ENOENT:
        case ENOTDIR:
            return {Kind::NotFound, code};
        case EEXIST:
            return {Kind::Exists, code};
        case ENAMETOOLONG:
            return {Kind::NameTooLong, code};
        default:
            return {Kind::Other, code};
    }
}

DiskError DiskError::Last() {
    return FromSystem(errno);
}

std::string DiskError::Text() const {
    return std::strerror(code_);
}

}  // namespace platform
