#pragma once

#include <string>

// Replaces every `from` in `text` by `to`.
std::string ReplaceChar(std::string text, char from, char to);

// Splits a URL at its last "/", "\" or ":" into the server part and the object name.
// The server part loses a trailing "/" and, when it holds "http://" in any letter case
// anywhere, its first seven characters.
void SplitURL(const std::string& URL, std::string& ServerName, std::string& ObjectName);
