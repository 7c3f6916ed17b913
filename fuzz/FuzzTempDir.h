#pragma once

// One scratch folder per fuzzing process, made on first use and removed at exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class FuzzTempDir {
public:
    FuzzTempDir() {
        std::string pattern = (Base() / "zelk-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();  // nothing can be fuzzed without it
        }
        path_ = pattern;
    }
    ~FuzzTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzTempDir(const FuzzTempDir&) = delete;
    FuzzTempDir& operator=(const FuzzTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    static FuzzTempDir& Get() {
        static FuzzTempDir dir;
        return dir;
    }

private:
    // Files rewritten on every input: memory is far faster than a disk, which may well
    // discard the freed blocks each time. TMPDIR still decides when it is set.
    static std::filesystem::path Base() {
        std::error_code error;
        if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error) &&
            ::access("/dev/shm", W_OK) == 0) {
            return "/dev/shm";
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};
