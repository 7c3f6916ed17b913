#pragma once

#include <string>
#include <vector>

namespace platform {

// The environment variables this process set for itself at start, before any thread
// ran, to steer the libraries it loads. They stay set: changing the environment once
// other threads read it is undefined. A program this process starts leaves them out,
// so that the choice stays this process's own.
void NoteChosenVariable(std::string name);
std::vector<std::string> ChosenVariables();

}  // namespace platform
