#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/TestSockets.h"

// A scripted HTTP server on 127.0.0.1 for tests: each path answers with a list of
// steps (send bytes, pause, stall, close, reset), so a test can make the server
// misbehave exactly as it needs; steps can also run as soon as a connection is
// accepted, before its request is read. It stops by itself when destroyed, and after
// `lifetime` at the latest, so that nothing is left listening.
class TestServer {
public:
    struct Step {
        enum class Kind {
            Send,
            SendPattern,
            SendChunked,
            Pause,
            Stall,
            WaitUntil,
            Close,
            Reset
        } kind;
        std::string bytes;                   // Send
        std::uint64_t count = 0;             // SendPattern, SendChunked: how many pattern bytes
        std::chrono::milliseconds delay{0};  // Pause
        std::shared_ptr<const std::atomic<bool>> gate = nullptr;  // WaitUntil
        bool lastChunk = true;                                    // SendChunked
        std::uint64_t offset = 0;  // SendPattern: the first pattern byte's offset
    };
    using Script = std::vector<Step>;

    static Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
    // Sends `count` bytes of PatternByte(0), PatternByte(1), ...
    static Step SendPattern(std::uint64_t count) { return {Step::Kind::SendPattern, {}, count}; }
    // Sends `count` pattern bytes from PatternByte(offset) on: a range of the file.
    static Step SendPatternFrom(std::uint64_t offset, std::uint64_t count) {
        Step step{Step::Kind::SendPattern, {}, count};
        step.offset = offset;
        return step;
    }
    // The same `count` pattern bytes as SendPattern, framed as an HTTP/1.1 chunked body
    // in chunks of ChunkSize (the last one shorter), then the zero-size last chunk
    // unless `lastChunk` is false: the body is then left unfinished, for a Close() or
    // Reset() to cut short. The head, with its "Transfer-Encoding: chunked", is the
    // script's to Send().
    static Step SendChunked(std::uint64_t count, bool lastChunk = true) {
        return {Step::Kind::SendChunked, {}, count, {}, nullptr, lastChunk};
    }
    static constexpr std::size_t ChunkSize = 16 * 1024;
    static Step Pause(std::chrono::milliseconds delay) { return {Step::Kind::Pause, {}, 0, delay}; }
    // Holds the connection open, sending nothing, until the server stops.
    static Step Stall() { return {Step::Kind::Stall, {}}; }
    // Holds the connection open, sending nothing, until the test sets `gate`.
    static Step WaitUntil(std::shared_ptr<const std::atomic<bool>> gate) {
        return {Step::Kind::WaitUntil, {}, 0, {}, std::move(gate)};
    }
    // Ends the connection in order at once; a script ends with that anyway.
    static Step Close() { return {Step::Kind::Close, {}}; }
    // Aborts the connection with a TCP reset instead of an orderly close.
    static Step Reset() { return {Step::Kind::Reset, {}}; }

    // A whole response: status line, the given header lines, a blank line, the body.
    static std::string Response(int status, const std::vector<std::string>& headers,
                                std::string_view body = {});
    // A 200 response with a Content-Length that matches `body`.
    static Script Ok(std::string_view body);

    static char PatternByte(std::uint64_t offset);

    explicit TestServer(std::chrono::seconds lifetime = std::chrono::seconds(300));
    ~TestServer();

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "127.0.0.1:port" followed by `path`, which starts with "/".
    std::string HostAndPort(std::string_view path = "") const;
    // "http://127.0.0.1:port" followed by `path`.
    std::string Url(std::string_view path) const;

    // What a GET of `path` answers; an unknown path gets a 404 without a body.
    void Route(const std::string& path, Script script);
    // The first GET of `path` gets the first script, the next the second, and so on;
    // the last one answers every GET after it.
    void RouteInTurn(const std::string& path, std::vector<Script> scripts);
    // What a GET of `path` answers, chosen by `answer` from the request's head when it
    // arrives (a Range header, say). It is called on the connection's own thread.
    using Answer = std::function<Script(const std::string& head)>;
    void RouteAnswer(const std::string& path, Answer answer);
    // Steps played on every connection as soon as it is accepted. Unless they end it
    // (stall, close or reset), the request is read and answered after them.
    void OnAccept(Script script);
    // Every request head received so far, in order.
    std::vector<std::string> Requests() const;
    // The connections being served now.
    int Serving() const;

    void Stop();

private:
    // How a connection goes on after a script: still open, or ended one way or another.
    enum class Ending { Open, Close, Reset };

    void AcceptLoop();
    void Serve(testsockets::Socket client);
    bool ReadRequest(testsockets::Socket client, std::string& head);
    Ending Play(testsockets::Socket client, const Script& script);
    bool SendAll(testsockets::Socket client, const char* data, std::size_t size);
    bool SendChunkedBody(testsockets::Socket client, std::uint64_t count, bool lastChunk);
    bool WaitFor(std::chrono::milliseconds delay);  // false when stopping

    testsockets::Socket listener_ = testsockets::NoSocket;
    testsockets::Wakeup wakeup_;
    std::uint16_t port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stopping_ = false;

    mutable std::mutex mutex_;
    struct RouteScripts {
        std::vector<Script> scripts;
        std::size_t next = 0;
        Answer answer;
    };
    std::map<std::string, RouteScripts> routes_;
    Script onAccept_;
    std::vector<std::string> requests_;
    // Connections still served, and those ended but not yet joined.
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Connection> connections_;
    std::thread acceptor_;
};
