#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

// An HTTP proxy of the tests' own (test_proxy.py) on 127.0.0.1, as a squid-like proxy
// behaves: it forwards plain requests and tunnels CONNECT, one request per client
// connection, and may ask for Basic credentials or refuse tunnels. It logs every
// request before it answers it. It runs under `timeout`, on the machine's PATH whatever
// the test's own, and is ended with the object.
class TestProxy {
public:
    struct Options {
        std::string credentials{};   // "user:pass" the proxy asks every request for; empty: none
        bool refuseConnect = false;  // CONNECT gets 403 Forbidden
        std::chrono::seconds lifetime{120};  // the proxy stops by itself after that
    };

    // What the proxy logged of one request.
    struct Entry {
        std::string method;       // empty when the request line did not parse
        std::string target;       // as the request line gave it
        std::string host;         // the host:port it was for; empty when none could be read
        bool authorized = false;  // passed the credentials check (true when none are asked)
        std::optional<std::string> proxyAuthorization;  // the header as sent
        int status = 0;                                 // what the proxy answered
    };

    TestProxy() : TestProxy(Options{}) {}
    explicit TestProxy(const Options& options);

    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    // 0 when the proxy did not start.
    int Port() const { return port_; }
    // "http://127.0.0.1:port"
    std::string Url() const;
    // Every request logged so far, in the order the proxy read them.
    std::vector<Entry> Log() const;

private:
    TempDir folder_;  // before the process, so that it outlives it
    std::optional<ChildProcess> process_;
    int port_ = 0;
};
