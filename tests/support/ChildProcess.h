#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program that a test starts, with its standard output on a pipe: started, it has
// told the first line it prints, by which a server says where it listens. It is
// ended (SIGTERM) and waited for when the object goes.
class ChildProcess {
public:
    // `command` is looked up on PATH unless it holds a "/".
    explicit ChildProcess(std::vector<std::string> command);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Without its line end; empty when the program printed nothing before it ended.
    const std::string& FirstLine() const { return firstLine_; }

private:
    pid_t pid_ = -1;
    std::string firstLine_;
};
