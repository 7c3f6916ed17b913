#pragma once

#include <string>

namespace vcl {

// The folder browser: a dialog titled `Caption` that offers folders only, starting at
// `Root`, or at the desktop folder when `Root` is empty. It belongs to the
// application's main window. Directory becomes the chosen folder's full path as the
// desktop gives it, or "" when the user cancels; the result says whether a folder
// was chosen.
bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory);

}  // namespace vcl
