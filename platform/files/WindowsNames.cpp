#include "platform/files/WindowsNames.h"

#include <array>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace platform::files {

namespace {

bool IsRefused(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || std::string_view(R"(<>:"/\|?*)").find(c) != std::string_view::npos;
}

// The names that open a device in any folder, whatever follows their first dot.
bool IsDeviceName(std::string_view stem) {
    // Windows ignores the spaces before the dot as well: "CON .txt" is the console.
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsIgnoreAsciiCase(stem, device)) {
            return true;
        }
    }
    if (stem.size() < 4) {
        return false;
    }
    const std::string_view head = stem.substr(0, 3);
    if (!EqualsIgnoreAsciiCase(head, "COM") && !EqualsIgnoreAsciiCase(head, "LPT")) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    // A digit 1 to 9, or the superscripts one, two and three, which Windows takes too.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
           number == "\u00B2" || number == "\u00B3";
}

}  // namespace

std::string WindowsSafeName(std::string name) {
    for (char& c : name) {
        if (IsRefused(c)) {
            c = '_';
        }
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    if (IsDeviceName(std::string_view(name).substr(0, name.find('.')))) {
        name = "_" + name;
    }
    return name;
}

}  // namespace platform::files
