#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/DiskError.h"
#include "platform/files/File.h"

namespace platform::files {

// An open folder in which files are made and opened by their names alone, so that
// every file is looked for where the folder was when it was opened.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder `path` (UTF-8; empty for the current one).
    static Folder Open(const std::string& path, DiskError& error);
    bool IsOpen() const { return open_; }

    // Names of the entries that end in `suffix` and are neither a folder nor a link,
    // told without following a link. The program's own side files are never among them.
    std::vector<std::string> EntriesEndingWith(std::string_view suffix) const;

    // A new file `name`, for this process alone: Exists when the name is taken.
    File CreateNew(const std::string& name, DiskError& error) const;
    // An existing regular file `name` to read and write, never through a symbolic link or
    // a reparse point, never waiting on a pipe in its place, and only while no other
    // process holds it; held against the others until closed.
    File OpenExisting(const std::string& name, DiskError& error) const;

private:
    // The path of `name` in the folder, as given to Open.
    std::string PathOf(const std::string& name) const;

    File::Native handle_ = File::Invalid;
    std::string path_;
    bool open_ = false;
};

}  // namespace platform::files
