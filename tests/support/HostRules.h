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

// What else the system's WinInet, under Wine at least, reads otherwise than libcurl: a
// header line of 100 KiB is taken as any other; "Content-Length : 3", with a blank
// before the colon, frames the body; a length that is no number is a wrong length; and
// a connection closed right after the request is an answer that could not be read.
inline bool ClientRefusesAHeaderLineOf100KiB() {
    return Host != HostRules::Windows;
}
inline bool ClientIgnoresANameWithABlankBeforeItsColon() {
    return Host != HostRules::Windows;
}
inline bool ClientTellsAnUnreadableAnswerFromACutConnection() {
    return Host != HostRules::Windows;
}

// Wine's WinInet reads the rest of a stopped body off a connection it keeps alive
// before it lets the request go: a stop ends the download at once, but the bytes still
// come, 100 MB a cycle in the stress case. Windows' closes the connection.
inline bool ClientDropsAStoppedBodyAtOnce() {
    return Host != HostRules::Windows;
}
