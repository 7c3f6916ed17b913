#pragma once

#include <optional>
#include <string>

#include "platform/files/DiskError.h"

namespace platform::files::win32 {

// A path as the W calls take it, exactly as it was given. None, with the error of a
// name the system refuses, for one that is not UTF-8 or holds a NUL: any other name in
// its place could be another file.
std::optional<std::wstring> SystemPath(const std::string& path, DiskError& error);

}  // namespace platform::files::win32
