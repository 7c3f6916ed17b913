#pragma once

#include <string>

namespace desktop {

// The user's folders, UTF-8, as the desktop names them; each may not exist. On Windows
// they are the shell's known folders (Profile, Desktop, Downloads); "" when it has none.

// The user's home folder: $HOME, else the account's.
std::string HomeFolder();

// The desktop folder: XDG_DESKTOP_DIR from the user's user-dirs.dirs, else from the
// environment, else $HOME/Desktop.
std::string DesktopFolder();

// The download folder likewise: XDG_DOWNLOAD_DIR, else $HOME/Downloads.
std::string DownloadFolder();

}  // namespace desktop
