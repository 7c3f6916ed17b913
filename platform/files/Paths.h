#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/DiskError.h"
#include "platform/files/File.h"

namespace platform::files {

enum class EntryKind { Missing, Regular, Link, Folder, Other };

// What holds the name `path`, not following a link; nullopt when that cannot be told
// (`error` says why).
std::optional<EntryKind> KindOf(const std::string& path, DiskError& error);

// Whether `path` is the whole path of a file or a folder that is there now, behind any
// links: what a file manager lists when it drags files. A relative path (which would
// name something in this program's folder, not the source's), a device, a pipe, a
// dangling link and a name that cannot be looked at are none. Nothing is read or
// waited on to tell.
bool IsExistingFileOrFolder(const std::string& path);

// The mark `name` of the file `path` (see File::SetMark), not following a link.
std::optional<std::string> ReadMark(const std::string& path, const std::string& name);

// Removes the file `path`, with its marks, as long as it is still the file `identity`.
void RemoveIfSame(const std::string& path, const FileIdentity& identity);

// Where the last folder separator of `path` is, or npos.
std::size_t LastSeparator(std::string_view path);

// A name the host's file system takes as it is, from one already free of separators
// and controls: on Windows without the characters it refuses, without trailing dots and
// spaces, and never a device name. On POSIX the name as it is.
std::string MakeNameSafeForHost(std::string name);

}  // namespace platform::files
