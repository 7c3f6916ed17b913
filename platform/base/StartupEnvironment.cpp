/*
 * Keeps the noted names in call order, duplicates included, behind one mutex; ChosenVariables
 * returns a copy.
 */
#include "platform/base/StartupEnvironment.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex mutex;
std::vector<std::string> chosen;

}  // namespace

void NoteChosenVariable(std::string name) {
    std::lock_guard lock(mutex);
    chosen.push_back(std::move(name));
}

std::vector<std::string> ChosenVariables() {
    std::lock_guard lock(mutex);
    return chosen;
}

}  // namespace platform
