#pragma once

// Which host's rules of paths and file names the build follows, for the expectations
// that differ between them. Each build's room (posix/, win32/) says which.
enum class HostRules { Posix, Windows };

extern const HostRules Host;

// `posix`, or on Windows `windows` where one is given.
inline const char* ForHost(const char* posix, const char* windows) {
    return Host == HostRules::Windows && windows ? windows : posix;
}

// What the host's Internet client cannot tell apart: the system's WinInet, under Wine at
// least, ends a chunked body cut before its last chunk as if it were whole, and reads an
// answer without a status line as an HTTP/0.9 body. libcurl tells both.
inline bool ClientTellsACutChunkedBody() {
    return Host != HostRules::Windows;
}
inline bool ClientRefusesAnAnswerWithoutStatusLine() {
    return Host != HostRules::Windows;
}
