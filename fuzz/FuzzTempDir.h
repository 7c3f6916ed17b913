#pragma once

// One scratch folder per fuzzing process, made on first use and removed at exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/TempDir.h"

// Files rewritten on every input: memory is far faster than a disk, which may well
// discard the freed blocks each time. TMPDIR still decides when it is set.
inline std::filesystem::path FuzzScratchBase() {
    std::error_code error;
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error) &&
        ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

inline TempDir& FuzzTempDir() {
    static TempDir dir(FuzzScratchBase());
    return dir;
}
