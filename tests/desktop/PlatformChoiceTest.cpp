// Which Qt backend the program asks for, from the session it starts in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/desktop/PlatformChoice.h"

using desktop::PlatformChoice;

namespace {

struct SessionCase {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    bool choosesX11;
};

}  // namespace

TEST(PlatformChoice, TakesX11InAWaylandSessionUnlessTheUserChose) {
    const SessionCase cases[] = {
        {"Wayland session with XWayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {},
         true},
        {"session type only", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, {}, true},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {"empty DISPLAY", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, {}, false},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}, false},
        {"backend in the environment",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         {},
         false},
        {"backend on the command line",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"-platform", "wayland"},
         false},
        {"backend after a URL",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"http://example.org/a", "--platform", "wayland"},
         false},
        {"a word that reads like the option",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"platform"},
         true},
        {"a URL only",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"http://example.org/a"},
         true},
    };
    for (const SessionCase& c : cases) {
        const auto environment = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(PlatformChoice::ChoosesX11(environment, c.arguments), c.choosesX11) << c.what;
    }
}
