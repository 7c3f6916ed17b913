#pragma once

#include <string>

namespace desktop {

// Hands a file or folder to the desktop's default application for it: through the XDG
// portal's OpenURI where a portal runs, else through xdg-open; on Windows through the
// shell's "open". False when the path does not exist or neither took it.
bool OpenWithDefaultApplication(const std::string& path);

// Shows a file selected in its folder through the file manager's
// org.freedesktop.FileManager1; without one, opens the folder with
// OpenWithDefaultApplication. On Windows the shell's own folder window selects it, else
// Explorer does. False when the file does not exist or nothing took it.
bool ShowInFolder(const std::string& path);

}  // namespace desktop
