#pragma once

#include <string>

namespace platform {

// Why a call on a file or folder failed, in the kinds the program tells apart, with the
// system's own code (errno on POSIX, GetLastError on Windows) for the rest.
class DiskError {
public:
    enum class Kind {
        None,
        Full,
        ReadOnly,
        NoPermission,
        NotFound,  // the file, or the folder it was to be in, is not there
        Exists,
        NameTooLong,
        Other,
    };

    DiskError() = default;
    DiskError(Kind kind, int code) : kind_(kind), code_(code) {}

    // The kind of the system's error `code`.
    static DiskError FromSystem(int code);
    // The error the calling thread's last failed system call left.
    static DiskError Last();

    Kind GetKind() const { return kind_; }
    int Code() const { return code_; }
    bool Failed() const { return kind_ != Kind::None; }
    // The system's own words for it.
    std::string Text() const;

private:
    Kind kind_ = Kind::None;
    int code_ = 0;
};

}  // namespace platform
