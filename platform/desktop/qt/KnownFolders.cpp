/*
 * Finds the user's home, desktop and download folders. Home comes from HOME, else the password
 * database. The other two are looked up as xdg-user-dir does: first a quoted entry in
 * user-dirs.dirs under the config folder, then a variable of the same name, then a conventional
 * name under home.
 */
#include "platform/desktop/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace desktop {

namespace {

// Treats an unset variable and an empty one alike, as "".
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ConfigFolder() {
    const std::string config = Environment("XDG_CONFIG_HOME");
    return config.empty() ? HomeFolder() + "/.config" : config;
}

// A line of user-dirs.dirs reads XDG_DESKTOP_DIR="$HOME/Desktop": a path in double
// quotes, either absolute or starting with $HOME.
std::optional<std::string> UserDirsEntry(std::string_view key) {
    std::ifstream file(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text(line);
        // The key must be followed directly by `="`, so XDG_DESKTOP_DIR does not match a line for
        // XDG_DESKTOP_DIR2 or one with spaces around "=".
        if (!text.starts_with(key) || text.substr(key.size()).rfind("=\"", 0) != 0) {
            continue;
        }
        const std::string_view quoted = text.substr(key.size() + 2);
        const std::size_t end = quoted.find('"');
        if (end == std::string_view::npos) {
            continue;
        }
        std::string path(quoted.substr(0, end));
        if (path.starts_with("$HOME")) {
            // Dropping the five characters of "$HOME" turns "$HOME/Desktop" into the home folder
            // followed by "/Desktop".
            path = HomeFolder() + path.substr(5);
        }
        // A relative result is skipped and later lines are still read; the first absolute one
        // wins.
        if (path.starts_with('/')) {
            return path;
        }
    }
    // Also reached when the file is missing: the first getline fails.
    return std::nullopt;
}

// A folder of the user's as xdg-user-dir finds it: user-dirs.dirs, then the
// environment, then the conventional name under home.
std::string UserFolder(const char* key, const char* conventional) {
    if (std::optional<std::string> entry = UserDirsEntry(key)) {
        return *entry;
    }
    const std::string fromEnvironment = Environment(key);
    return fromEnvironment.empty() ? HomeFolder() + "/" + conventional : fromEnvironment;
}

}  // namespace

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        // Used only when HOME is unset or empty; the result stays "" when the account has no home
        // either.
        if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) {
            home = account->pw_dir;
        }
    }
    return home;
}

std::string DesktopFolder() {
    return UserFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::string DownloadFolder() {
    return UserFolder("XDG_DOWNLOAD_DIR", "Downloads");
}

}  // namespace desktop
