#include "tests/support/PythonServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

std::vector<std::string> PythonServer::HttpServer(const std::string& folder) {
    return {"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder};
}

std::vector<std::string> PythonServer::HttpsServer(const std::string& certificate,
                                                   const std::string& key,
                                                   const std::string& folder) {
    return {ZELK_SOURCE_DIR "/tests/support/tls_http_server.py", certificate, key, folder};
}

PythonServer::PythonServer(const std::vector<std::string>& pythonArguments) {
    std::vector<std::string> command = {"timeout", "60", "python3", "-u"};
    command.insert(command.end(), pythonArguments.begin(), pythonArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) {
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
    // "Serving HTTP on 127.0.0.1 port 43210 (http://127.0.0.1:43210/) ..."
    if (FILE* output = ::fdopen(out[0], "r")) {
        char line[512];
        if (std::fgets(line, sizeof line, output)) {
            if (const char* port = std::strstr(line, " port ")) {
                std::sscanf(port, " port %d", &port_);
            }
        }
        std::fclose(output);
    }
}

PythonServer::~PythonServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}
