#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder whose name holds characters of no
// ANSI code page, removed with everything in it when the object goes. Paths are UTF-8,
// as the program passes them.
class ShellFolder {
public:
    ShellFolder();
    ~ShellFolder();

    ShellFolder(const ShellFolder&) = delete;
    ShellFolder& operator=(const ShellFolder&) = delete;

    // The folder, and a name in it, in UTF-8.
    std::string Path() const;
    std::string Child(const std::string& name) const;
    // Writes `contents` to the file `name` in the folder; its UTF-8 path.
    std::string Write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path path_;
};
