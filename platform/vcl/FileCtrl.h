#pragma once

#include <string>

namespace vcl {

// The folder browser: a dialog titled `Caption` that offers folders only, starting at
// `Root`, or at the desktop folder when `Root` is empty. It is the desktop's own
// through the desktop portal where one runs, else the platform's through Qt, and it
// belongs to the application's main window, which takes no input meanwhile but goes
// on with its messages and can be closed. Directory becomes the chosen folder's full
// path as the desktop gives it, or "" when the user cancels or the program ends; the
// result says whether a folder was chosen.
bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory);

}  // namespace vcl
