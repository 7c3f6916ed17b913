/*
 * Builds python3 command lines for http.server and a TLS server script, makes a self-signed
 * certificate with openssl, and runs the server as a ChildProcess under a 60-second timeout. The
 * constructor waits for the child's first line and takes the port from it. Port stays 0 when that
 * line has no " port N".
 */
#include "tests/support/PythonServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<std::string> PythonServer::HttpServer(const std::string& folder) {
    // Port 0 lets the system choose one; the chosen port comes back in the "Serving" line.
    return {"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder};
}

std::pair<std::string, std::string> PythonServer::SelfSignedCertificate(const std::string& folder) {
    const std::string certificate = folder + "/cert.pem";
    const std::string key = folder + "/key.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + certificate + "' 2>/dev/null";
    // The paths are single-quoted for the shell. -nodes leaves the key unencrypted. Any nonzero
    // exit gives a pair of empty strings.
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return {certificate, key};
}

std::vector<std::string> PythonServer::HttpsServer(const std::string& certificate,
                                                   const std::string& key,
                                                   const std::string& folder) {
    return {ZELK_SOURCE_DIR "/tests/support/tls_http_server.py", certificate, key, folder};
}

PythonServer::PythonServer(const std::vector<std::string>& pythonArguments)
    : process_([&] {
          // -u keeps Python's output unbuffered, so the first line reaches the pipe at once and
          // not when a buffer fills.
          std::vector<std::string> command = {"timeout", "60", "python3", "-u"};
          command.insert(command.end(), pythonArguments.begin(), pythonArguments.end());
          return command;
      }()) {
    // "Serving HTTP on 127.0.0.1 port 43210 (http://127.0.0.1:43210/) ..."
    if (const char* port = std::strstr(process_.FirstLine().c_str(), " port ")) {
        std::sscanf(port, " port %d", &port_);
    }
}
