#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Picks Qt's X11 backend in a Wayland session that also runs an X server (XWayland),
// unless the user names a backend (QT_QPA_PLATFORM or -platform). Qt would try its
// Wayland backend first there, when installed, which has no task-bar text and drags
// this program has not been tried with. It must exist before the Qt application
// object and any thread; programs started from here leave it out of their environment.
class PlatformChoice {
public:
    PlatformChoice(int argc, char** argv);

    // The decision itself: true when X11 is to be chosen, given the environment
    // (null for an unset variable) and the command line.
    static bool ChoosesX11(const std::function<const char*(const char*)>& environment,
                           const std::vector<std::string>& arguments);

private:
};

// Whether Qt's command-line option `name` (without its dashes) is among `arguments`.
bool HasQtOption(const std::vector<std::string>& arguments, std::string_view name);

}  // namespace desktop
