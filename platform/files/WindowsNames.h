#pragma once

#include <string>

namespace platform::files {

// A name Windows takes as it is: `< > : " / \ | ?` `*` and controls become "_",
// trailing dots and spaces go, and a device name (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$, in any letter case, with any extension) gets "_" in
// front. Plain logic, built on every host, so that its rules are tested everywhere.
std::string WindowsSafeName(std::string name);

}  // namespace platform::files
