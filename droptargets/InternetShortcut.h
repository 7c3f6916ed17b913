#pragma once

// An Internet shortcut is a small text file (".url") whose first line is the section
// header "[InternetShortcut]"; the URL is the value behind the first "=" of the line
// right behind that header, whatever its key.
//
// Lines: a CR ends a line, together with one LF right behind it; any other LF is an
// ordinary character; code 26 ends the text; reading past the end gives empty lines.

#include <cstddef>
#include <string>
#include <string_view>

// The longest line kept, in bytes. Browsers refuse URLs over 2 MiB, so a longer line
// is no shortcut anyone made; the cap keeps a huge or binary file from filling memory
// and from being read to its end. A longer line makes the read fail.
inline constexpr std::size_t MaxShortcutLine = 4 * 1024 * 1024;

// Reads the URL of the shortcut file FileName into Url. False, with Url untouched,
// when the file is no readable regular file or holds no shortcut. Reads only as far as
// the lines it needs; no exception leaves it.
bool ReadInternetShortcut(const std::string& FileName, std::string& Url);

// The same for a shortcut's text already in memory, as a drag carries it.
bool ReadInternetShortcutText(std::string_view Text, std::string& Url);
