/*
 * Starts a program with its standard output on a pipe, takes the first line it prints while the
 * constructor runs, and on destruction sends it SIGTERM and reaps it. If the pipe cannot be made,
 * nothing starts and Started stays false.
 */
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

ChildProcess::ChildProcess(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& argument : command) {
        // The pointers point into `command`'s strings, which outlive the fork, so the child's exec
        // sees them intact.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (FILE* output = ::fdopen(out[0], "r")) {
        char line[1024];
        // The constructor blocks here until the child prints a line or closes its output; a line
        // over 1023 bytes is cut there.
        if (std::fgets(line, sizeof line, output)) {
            firstLine_ = line;
            while (!firstLine_.empty() && firstLine_.back() == '\n') {
                firstLine_.pop_back();
            }
        }
        std::fclose(output);
    } else {
        ::close(out[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}
