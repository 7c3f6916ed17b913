#include "tests/support/PythonServer.h"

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

PythonServer::PythonServer(const std::vector<std::string>& pythonArguments)
    : process_([&] {
          std::vector<std::string> command = {"timeout", "60", "python3", "-u"};
          command.insert(command.end(), pythonArguments.begin(), pythonArguments.end());
          return command;
      }()) {
    // "Serving HTTP on 127.0.0.1 port 43210 (http://127.0.0.1:43210/) ..."
    if (const char* port = std::strstr(process_.FirstLine().c_str(), " port ")) {
        std::sscanf(port, " port %d", &port_);
    }
}
