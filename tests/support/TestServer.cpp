/*
 * Runs an HTTP server on loopback whose answers are scripts of steps. An acceptor thread waits for
 * clients and starts one thread per connection. Each connection plays the onAccept script, reads a
 * request head, picks a script by the request target and plays it. Routes, requests and
 * connections are shared under mutex_, while stopping_ and the deadline set from the lifetime end
 * every wait. Stop joins the acceptor before the connection threads, so no connection is added
 * after the list is taken.
 */
#include "tests/support/TestServer.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

namespace {

constexpr std::size_t PatternPeriod = 1 << 20;

const std::vector<char>& Pattern() {
    // A period that is no power of two's multiple of the chunk sizes in use, so that a
    // shifted or repeated chunk shows in the bytes.
    static const std::vector<char> pattern = [] {
        // The table is one mebibyte plus seven bytes, an odd length, so power-of-two chunks never
        // line up with its period. Each byte is the low byte of the state after one shift-and-xor
        // step from a fixed seed, so every run sends the same bytes.
        std::vector<char> bytes(PatternPeriod + 7);
        std::uint32_t state = 2463534242u;
        for (char& b : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            b = static_cast<char>(state);
        }
        return bytes;
    }();
    return pattern;
}

}  // namespace

char TestServer::PatternByte(std::uint64_t offset) {
    const auto& pattern = Pattern();
    // The byte a pattern body has at any offset, for checking received data against; offset 0 is
    // the table's first byte.
    return pattern[offset % pattern.size()];
}

std::string TestServer::Response(int status, const std::vector<std::string>& headers,
                                 std::string_view body) {
    // The phrases real servers send, for the failures that show them.
    static const std::map<int, const char*> Phrases = {
        {200, "OK"},
        {206, "Partial Content"},
        {302, "Found"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {503, "Service Unavailable"},
    };
    const auto phrase = Phrases.find(status);
    // A status not in the table gets the phrase Scripted, so Response(418, {}) starts with
    // "HTTP/1.0 418 Scripted" and CRLF. Each header gets its own CRLF, then a blank line precedes
    // the body.
    std::string response = "HTTP/1.0 " + std::to_string(status) + " " +
                           (phrase != Phrases.end() ? phrase->second : "Scripted") + "\r\n";
    for (const std::string& header : headers) {
        response += header + "\r\n";
    }
    response += "\r\n";
    response += body;
    return response;
}

TestServer::Script TestServer::Ok(std::string_view body) {
    // Content-Length is the body's size: Ok("hi") sends Content-Length: 2.
    return {Send(Response(200, {"Content-Length: " + std::to_string(body.size())}, body))};
}

TestServer::TestServer(std::chrono::seconds lifetime)
    : deadline_(std::chrono::steady_clock::now() + lifetime) {
    // The listener exists before the acceptor thread that uses it starts.
    listener_ = testsockets::ListenOnLoopback(port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
    // Stop comes before closing, because the acceptor and connection threads use the listener
    // until they are joined.
    Stop();
    testsockets::Close(listener_);
}

int TestServer::Serving() const {
    std::lock_guard lock(mutex_);
    // Counts connections whose thread has not yet finished Serve.
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const Connection& c) { return !*c.ended; }));
}

void TestServer::Stop() {
    // The exchange lets only the first call stop the server; later calls, including the
    // destructor's, return at once.
    if (stopping_.exchange(true)) {
        return;
    }
    // Signals wakeup_, which every wait here watches, so threads notice stopping_ before their
    // timeout runs out.
    wakeup_.Signal();
    acceptor_.join();
    std::vector<Connection> connections;
    {
        std::lock_guard lock(mutex_);
        // The list is taken under the lock and joined outside it, because a connection's thread
        // may still need mutex_ inside Serve.
        connections.swap(connections_);
    }
    for (Connection& connection : connections) {
        connection.thread.join();
    }
}

std::string TestServer::HostAndPort(std::string_view path) const {
    return "127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string TestServer::Url(std::string_view path) const {
    return "http://" + HostAndPort(path);
}

void TestServer::Route(const std::string& path, Script script) {
    RouteInTurn(path, {std::move(script)});
}

void TestServer::RouteInTurn(const std::string& path, std::vector<Script> scripts) {
    std::lock_guard lock(mutex_);
    // A new route replaces the old one and starts again from its first script.
    routes_[path] = {std::move(scripts), 0, nullptr};
}

void TestServer::RouteAnswer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    // An answer function takes precedence over scripts when a request is served.
    routes_[path] = {{}, 0, std::move(answer)};
}

void TestServer::OnAccept(Script script) {
    std::lock_guard lock(mutex_);
    onAccept_ = std::move(script);
}

std::vector<std::string> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServer::WaitFor(std::chrono::milliseconds delay) {
    // Never waits past the server's deadline. Returns false if the server stops, or if the wait
    // ended at the deadline rather than after the full delay.
    const auto until = std::min(std::chrono::steady_clock::now() + delay, deadline_);
    for (;;) {
        if (stopping_) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::chrono::steady_clock::now() < deadline_;
        }
        // Sleeps in slices of at most 100 ms, watching only wakeup_, so Stop can cut the wait
        // short.
        testsockets::Wait(testsockets::NoSocket, 0, wakeup_,
                          static_cast<int>(std::min<long>(left.count(), 100)));
    }
}

void TestServer::AcceptLoop() {
    // Runs until stop or the deadline, waiting for the listener in 100 ms slices.
    while (!stopping_ && std::chrono::steady_clock::now() < deadline_) {
        if (!(testsockets::Wait(listener_, testsockets::Readable, wakeup_, 100) &
              testsockets::Readable)) {
            continue;
        }
        const testsockets::Socket client = testsockets::Accept(listener_);
        // A failed accept is passed over and the loop goes on.
        if (client == testsockets::NoSocket) {
            continue;
        }
        std::lock_guard lock(mutex_);
        // Joins the connections that have ended, so that a long test keeps few threads.
        std::erase_if(connections_, [](Connection& connection) {
            if (!*connection.ended) {
                return false;
            }
            connection.thread.join();
            return true;
        });
        // The flag is shared with the thread, so the list can tell an ended thread without joining
        // it. The next accept then joins it at once.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({std::thread([this, client, ended] {
                                    Serve(client);
                                    *ended = true;
                                }),
                                ended});
    }
}

// Sends until everything is out. Returns false if the server stops, the deadline passes or a send
// fails, leaving the rest unsent. The checks follow each wait, so a stop is noticed within one
// slice.
bool TestServer::SendAll(testsockets::Socket client, const char* data, std::size_t size) {
    while (size > 0) {
        const int ready = testsockets::Wait(client, testsockets::Writable, wakeup_, 100);
        if (stopping_ || std::chrono::steady_clock::now() >= deadline_) {
            return false;
        }
        if (!ready) {
            continue;
        }
        const long sent = testsockets::SendSome(client, data, size);
        if (sent == testsockets::WouldBlock) {
            continue;
        }
        if (sent < 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Frames a batch of chunks in one buffer, so that each send carries about a mebibyte,
// as SendPattern's do, however small the chunks.
bool TestServer::SendChunkedBody(testsockets::Socket client, std::uint64_t count, bool lastChunk) {
    constexpr std::size_t ChunksABatch = 64;
    constexpr std::string_view LastChunk = "0\r\n\r\n";
    const auto& pattern = Pattern();
    std::vector<char> batch;
    // Each chunk adds at most 16 hex digits and two line ends.
    batch.reserve(ChunksABatch * (ChunkSize + 20) + LastChunk.size());
    std::uint64_t offset = 0;
    for (;;) {
        batch.clear();
        for (std::size_t i = 0; i < ChunksABatch && offset < count; ++i) {
            // Every chunk is ChunkSize bytes except the last, which holds what is left. With a
            // ChunkSize of 4, a count of 10 would be framed as 4, 4 and 2.
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(count - offset, ChunkSize));
            char line[20];
            // The size is written in hex without leading zeros, so 4096 becomes 1000. Sixteen
            // digits cover any 64-bit size, leaving room for CRLF in the 20-byte line.
            char* end = std::to_chars(line, line + 16, size, 16).ptr;
            *end++ = '\r';
            *end++ = '\n';
            batch.insert(batch.end(), line, end);
            // A chunk may straddle the end of the pattern's period.
            for (std::size_t copied = 0; copied < size;) {
                // The pattern offset runs on across chunks, so the body carries the same bytes
                // SendPattern sends from offset 0, only framed.
                const std::size_t start = (offset + copied) % pattern.size();
                const std::size_t piece = std::min(size - copied, pattern.size() - start);
                batch.insert(batch.end(), pattern.data() + start, pattern.data() + start + piece);
                copied += piece;
            }
            batch.push_back('\r');
            batch.push_back('\n');
            offset += size;
        }
        // With lastChunk false, the body ends without the zero-size chunk.
        const bool done = offset == count;
        if (done && lastChunk) {
            batch.insert(batch.end(), LastChunk.begin(), LastChunk.end());
        }
        // The batch is empty only when count is 0 and lastChunk is false; nothing is sent then.
        if (!batch.empty() && !SendAll(client, batch.data(), batch.size())) {
            return false;
        }
        if (done) {
            return true;
        }
    }
}

void TestServer::Serve(testsockets::Socket client) {
    Script onAccept;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so OnAccept may change while connections are running.
        onAccept = onAccept_;
    }
    // The onAccept script plays before any request is read, so it can send, stall or close before
    // the client has sent anything.
    Ending ending = Play(client, onAccept);
    std::string head;
    if (ending == Ending::Open && !ReadRequest(client, head)) {
        ending = Ending::Close;
    }
    if (ending == Ending::Open) {
        // "GET /path HTTP/1.0": the target is the second word.
        const auto firstSpace = head.find(' ');
        const auto secondSpace = head.find(' ', firstSpace + 1);
        // For "GET /file?x=1 HTTP/1.0" the target is "/file?x=1" with the query included, and a
        // route must match it exactly.
        const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);

        // An unrouted target gets a 404 with no headers.
        Script script = {Send(Response(404, {}))};
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            // The whole head, ending in its blank line, is recorded before the route is chosen.
            requests_.push_back(head);
            if (const auto found = routes_.find(target); found != routes_.end()) {
                RouteScripts& route = found->second;
                if (route.answer) {
                    answer = route.answer;
                } else if (!route.scripts.empty()) {
                    // Scripts play in turn and the last one repeats: with two scripts, the third
                    // request gets the second script again.
                    script = route.scripts[std::min(route.next++, route.scripts.size() - 1)];
                }
            }
        }
        if (answer) {
            // The answer function is called outside the lock, so it may call the server's locking
            // methods such as Requests.
            script = answer(head);
        }
        ending = Play(client, script);
    }
    // Ending::Reset goes through ResetOnClose; every other ending shuts the writing side before
    // the socket is closed.
    if (ending == Ending::Reset) {
        testsockets::ResetOnClose(client);
    } else {
        testsockets::ShutdownWrite(client);
    }
    testsockets::Close(client);
}

// Reads up to the blank line that ends the request head; false when the client went
// or the server stops first.
bool TestServer::ReadRequest(testsockets::Socket client, std::string& head) {
    char buffer[4096];
    // The whole head is searched each time, so a blank line split across two receives is still
    // found.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int ready = testsockets::Wait(client, testsockets::Readable, wakeup_, 100);
        if (stopping_ || std::chrono::steady_clock::now() >= deadline_) {
            return false;
        }
        if (!ready) {
            continue;
        }
        const long received = testsockets::ReceiveSome(client, buffer, sizeof buffer);
        if (received == testsockets::WouldBlock) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        head.append(buffer, static_cast<std::size_t>(received));
    }
    // Bytes after the blank line, such as a request body, are cut from head.
    head.resize(head.find("\r\n\r\n") + 4);
    return true;
}

// Plays the steps in order. Close and Reset end at once with that ending; a step that fails or is
// cut short by stop or deadline ends with Close. Open means every step ran and the connection may
// go on.
TestServer::Ending TestServer::Play(testsockets::Socket client, const Script& script) {
    for (const Step& step : script) {
        bool goOn = true;
        switch (step.kind) {
            case Step::Kind::Send:
                goOn = SendAll(client, step.bytes.data(), step.bytes.size());
                break;
            case Step::Kind::SendPattern: {
                const auto& pattern = Pattern();
                std::uint64_t offset = 0;
                while (goOn && offset < step.count) {
                    // Starts at step.offset in the pattern and sends up to the end of the table at
                    // a time, wrapping back to its start.
                    const std::size_t start = (step.offset + offset) % pattern.size();
                    const std::size_t size = static_cast<std::size_t>(
                        std::min<std::uint64_t>(step.count - offset, pattern.size() - start));
                    goOn = SendAll(client, pattern.data() + start, size);
                    offset += size;
                }
                break;
            }
            case Step::Kind::SendChunked:
                goOn = SendChunkedBody(client, step.count, step.lastChunk);
                break;
            case Step::Kind::Pause:
                goOn = WaitFor(step.delay);
                break;
            case Step::Kind::Stall:
                // Unless the lifetime exceeds a day, this waits until the server stops or reaches
                // its deadline; WaitFor then returns false, so the connection closes.
                goOn = WaitFor(std::chrono::hours(24));
                break;
            case Step::Kind::WaitUntil:
                // Polls the shared gate every 10 ms until it is set, or until the server stops or
                // reaches its deadline.
                while (goOn && !*step.gate) {
                    goOn = WaitFor(std::chrono::milliseconds(10));
                }
                break;
            case Step::Kind::Close:
                return Ending::Close;
            case Step::Kind::Reset:
                return Ending::Reset;
        }
        if (!goOn) {
            return Ending::Close;
        }
    }
    return Ending::Open;
}
