#pragma once

#include <string>

namespace platform {

// Shows what the command line asked for when it opens no window: the help or the
// version, or a usage error. On a console host that is standard output (standard error
// for an error); a Windows program has no console, so there it is a message box under
// `caption`, and also the console of a command prompt that started it, when there is one.
void ShowCommandLineAnswer(const std::string& caption, const std::string& text, bool error);

}  // namespace platform
