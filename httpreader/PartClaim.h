#pragma once

#include <stop_token>
#include <string>

// A transfer's claim on its part file. While one transfer of this process holds the
// claim on a name, another that wants it waits: a transfer that was just stopped may
// still be writing out its last bytes, and the next one must find the part as that one
// left it, not write beside it.
class PartClaim {
public:
    // Waits until no other transfer holds `name`; holds nothing when `stop` is
    // requested first.
    PartClaim(std::string name, const std::stop_token& stop);
    ~PartClaim();

    PartClaim(const PartClaim&) = delete;
    PartClaim& operator=(const PartClaim&) = delete;

    bool Held() const { return held_; }

private:
    std::string name_;
    bool held_ = false;
};
