#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"

// A server run by python3 as a child process, for peers that nobody here wrote: it
// prints "Serving ... port N" first, as Python's http.server does. The child is
// started under `timeout`, so it goes even if the test dies, and is ended with the
// object.
class PythonServer {
public:
    // Python's stock http.server serving `folder`.
    static std::vector<std::string> HttpServer(const std::string& folder);
    // A certificate for 127.0.0.1 that signs itself, and its key: "cert.pem" and
    // "key.pem" in `folder`, whose paths the pair gives; empty where openssl failed.
    static std::pair<std::string, std::string> SelfSignedCertificate(const std::string& folder);
    // The same server behind TLS with the given certificate and key.
    static std::vector<std::string> HttpsServer(const std::string& certificate,
                                                const std::string& key, const std::string& folder);

    explicit PythonServer(const std::vector<std::string>& pythonArguments);

    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    int Port() const { return port_; }

private:
    ChildProcess process_;
    int port_ = 0;
};
