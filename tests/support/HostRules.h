#pragma once

// Which host's rules of paths and file names the build follows, for the expectations
// that differ between them. Each build's room (posix/, win32/) says which.
enum class HostRules { Posix, Windows };

extern const HostRules Host;

// `posix`, or on Windows `windows` where one is given.
inline const char* ForHost(const char* posix, const char* windows) {
    return Host == HostRules::Windows && windows ? windows : posix;
}
