#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Debian's nginx serving a folder on 127.0.0.1, as a peer that nobody here wrote: it
// answers ranges and If-Range with its own ETag and Last-Modified. It runs in the
// foreground under `timeout`, so it goes even if the test dies, and it is ended with
// the object. Its access log tells what each request asked and what it was sent.
class NginxServer {
public:
    // `rateLimit` slows every response to about that many bytes a second (0: no limit),
    // so that a test can break a transfer while it runs.
    explicit NginxServer(const std::string& folder, std::uint64_t rateLimit = 0);
    ~NginxServer();

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return pid_ > 0; }
    std::uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;

    // Kills the server at once, breaking every transfer it runs; Start brings it back
    // on the same port.
    void Kill();
    bool Start();

    struct Request {
        int status = 0;
        std::string range;  // the Range header asked for, "-" when none
        std::uint64_t bodyBytesSent = 0;
    };
    // Every request logged so far, in order.
    std::vector<Request> Requests() const;

private:
    void WriteConfiguration(const std::string& folder, std::uint64_t rateLimit) const;

    std::string prefix_;  // the server's own folder: configuration, logs, temporary files
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
