/*
 * Makes a folder with a random name and removes its whole tree on destruction. It also converts
 * paths to and from UTF-8 and reads or writes a file's bytes whole.
 */
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempDir::TempDir(const std::filesystem::path& base) {
    // A name nobody has, taken by the one who creates it: only a creation that made
    // the folder counts.
    std::random_device seed;
    std::mt19937_64 names(seed());
    // Up to 100 tries. An existing name makes create_directory return false with no error, and a
    // new name is tried; a real error ends the loop. Both outcomes end in the throw.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "zelk-test-%012llx",
                      static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFull));
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = base / name;
            return;
        }
        if (error) {
            break;
        }
    }
    throw std::runtime_error("TempDir: no folder could be made in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string Utf8Path(const std::filesystem::path& path) {
    // u8string gives UTF-8 on every host, and its char8_t units are copied byte for byte.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::u8string(utf8.begin(), utf8.end());
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}
