#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Debian's nginx serving a folder on 127.0.0.1, as a peer that nobody here wrote: it
// answers ranges and If-Range with its own ETag and Last-Modified. It runs in the
// foreground under `timeout`, so it goes even if the test dies, and it is ended with
// the object. Its access log tells what each request asked and what it was sent.
class NginxServer {
public:
    // How the server behaves, each as a real host may.
    struct Options {
        // Slows every response to about that many bytes a second (0: no limit), so
        // that a test can break a transfer while it runs, or so that one connection
        // alone cannot have the whole line.
        std::uint64_t rateLimit = 0;
        // nginx's max_ranges: 0 makes it ignore Range and answer 200 with the whole
        // file; 1 refuses requests for several ranges at once.
        std::optional<unsigned> maxRanges;
        // Requests the whole server serves at once; one more is refused with 503.
        std::optional<unsigned> connectionLimit;
        // Sent with every answer, errors too. Values are nginx strings: `$name`
        // expands to nginx's variable.
        std::vector<std::pair<std::string, std::string>> extraHeaders;
    };

    explicit NginxServer(const std::string& folder, std::uint64_t rateLimit = 0);
    NginxServer(const std::string& folder, const Options& options);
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
        // nginx's serial number of the connection the request came on: requests that
        // share it shared a connection.
        std::uint64_t connection = 0;
        double seconds = 0;  // from the request's first byte read to the last byte sent
    };
    // Every request logged so far, in the order they ended. Waits first, up to two
    // seconds, for the requests in progress to end and be logged.
    std::vector<Request> Requests() const;

private:
    // Requests being read or answered now, as nginx counts them; none when it cannot
    // be asked.
    std::optional<int> RequestsInProgress() const;

    void WriteConfiguration(const std::string& folder, const Options& options) const;

    std::string prefix_;  // the server's own folder: configuration, logs, temporary files
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
