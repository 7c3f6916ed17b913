#pragma once

#include <string>

namespace desktop {

// The user's home folder: $HOME, else the account's.
std::string HomeFolder();

// The desktop folder as the desktop names it: XDG_DESKTOP_DIR from the user's
// user-dirs.dirs, else from the environment, else $HOME/Desktop. It may not exist.
std::string DesktopFolder();

// The download folder likewise: XDG_DOWNLOAD_DIR, else $HOME/Downloads. It may not
// exist.
std::string DownloadFolder();

}  // namespace desktop
