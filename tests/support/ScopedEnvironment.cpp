/*
 * Changes environment variables for a scope. On destruction, each name gets back the value it held
 * before its first change, or is removed if it had none.
 */
#include "tests/support/ScopedEnvironment.h"

#include <stdlib.h>

#ifdef _WIN32
// The C runtime's environment, which getenv reads; an empty value removes a name.
static int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
static int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
}

void ScopedEnvironment::SetOrUnset(const std::string& name,
                                   const std::optional<std::string>& value) {
    if (value) {
        Set(name, *value);
    } else {
        Unset(name);
    }
}

void ScopedEnvironment::Remember(const std::string& name) {
    // Only a name's first change records it. After Set("A","1") and then Set("A","2"), the
    // destructor restores what A held before both.
    if (saved_.count(name) == 0) {
        const char* value = ::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
}
