#pragma once

#include <string_view>

namespace platform {

// The characters after which a path's name part starts on this host: the folder
// separator, and on Windows also "/" and the ":" of a drive.
#ifdef _WIN32
inline constexpr std::string_view PathSeparators = "\\/:";
#else
inline constexpr std::string_view PathSeparators = "/";
#endif

}  // namespace platform
