#pragma once

#include <map>
#include <optional>
#include <string>

// Sets and unsets environment variables for a test; puts every one back as it was.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    // Sets `name` to `value`, or unsets it for none.
    void SetOrUnset(const std::string& name, const std::optional<std::string>& value);

private:
    void Remember(const std::string& name);

    std::map<std::string, std::optional<std::string>> saved_;
};
