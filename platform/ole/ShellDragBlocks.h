#pragma once

// The shell's drag blocks built from plain values: a file list, a file group
// descriptor that names an Internet shortcut, and the shortcut's text.

#include <string>
#include <string_view>
#include <vector>

// A CF_HDROP block: the DROPFILES header, then the paths as NUL-ended UTF-16 names,
// then one more NUL. A path that holds a NUL cannot be listed and is left out.
std::string DropFilesBlock(const std::vector<std::u16string>& paths);

// An ANSI file group descriptor of one item named `title` + ".url" (UTF-8 bytes).
// Characters that no file name may hold are dropped and a long title is cut so that
// the name keeps its ".url" within MAX_PATH. Empty when nothing of the title is left.
std::string ShortcutDescriptorBlock(std::string_view title);

// The text of an Internet shortcut file that points at `url`.
std::string InternetShortcutText(std::string_view url);
