/*
 * On POSIX the answer goes only to standard output or error, and the caption is not used.
 */
#include "platform/base/CommandLineAnswer.h"

#include <cstdio>

namespace platform {

void ShowCommandLineAnswer(const std::string& /*caption*/, const std::string& text, bool error) {
    std::fputs(text.c_str(), error ? stderr : stdout);
}

}  // namespace platform
