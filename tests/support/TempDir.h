#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder under `base` (the system's temporary folder unless given), removed
// with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as the reader takes it: UTF-8, ending in the host's separator.
    std::string Folder() const {
        const std::u8string utf8 = path_.u8string();
        return std::string(utf8.begin(), utf8.end()) +
               static_cast<char>(std::filesystem::path::preferred_separator);
    }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Paths to and from UTF-8, as the program takes them: std::filesystem's narrow strings
// are in the ANSI code page on Windows.
std::string Utf8Path(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view contents);
