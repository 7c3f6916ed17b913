/*
 * Decides whether to force Qt's xcb backend. It does so only when no backend is named, the session
 * is Wayland and DISPLAY is set. The constructor applies that choice to the environment and
 * records the variable it set.
 */
#include "platform/desktop/PlatformChoice.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/base/StartupEnvironment.h"

namespace desktop {

namespace {

constexpr char PlatformVariable[] = "QT_QPA_PLATFORM";

// A null or an empty value both count as unset.
bool Set(const char* value) {
    return value && *value;
}

}  // namespace

bool PlatformChoice::ChoosesX11(const std::function<const char*(const char*)>& environment,
                                const std::vector<std::string>& arguments) {
    if (Set(environment(PlatformVariable))) {
        return false;
    }
    if (HasQtOption(arguments, "platform")) {
        return false;
    }
    const char* session = environment("XDG_SESSION_TYPE");
    // For example, WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 chooses X11, but an empty DISPLAY
    // does not.
    const bool wayland =
        Set(environment("WAYLAND_DISPLAY")) || (session && std::string_view(session) == "wayland");
    return wayland && Set(environment("DISPLAY"));
}

PlatformChoice::PlatformChoice(int argc, char** argv) {
    // Skips the program name; with argc 0 the range is empty.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (ChoosesX11([](const char* name) { return std::getenv(name); }, arguments)) {
        // The variable is recorded only when setting it succeeded.
        if (qputenv(PlatformVariable, "xcb")) {
            platform::NoteChosenVariable(PlatformVariable);
        }
    }
}

bool HasQtOption(const std::vector<std::string>& arguments, std::string_view name) {
    // Qt takes its options with one dash or two.
    for (const std::string& argument : arguments) {
        std::string_view option = argument;
        if (!option.starts_with('-')) {
            continue;
        }
        // "-platform" and "--platform" both become "platform"; only an exact match counts.
        option.remove_prefix(option.starts_with("--") ? 2 : 1);
        if (option == name) {
            return true;
        }
    }
    return false;
}

}  // namespace desktop
