// Serves /bench.bin, SIZE bytes of a fixed pattern with a Content-Length, on
// 127.0.0.1. Prints the port, then serves until its standard input closes (or ten
// minutes have passed).
//
// With --stall-at BYTES the body goes quiet for --stall-ms milliseconds (5000 unless
// given) after its first BYTES bytes, so that a client's idle cost can be measured.
// The pattern starts over after the pause; only the length matters here.
//
// With --chunked the answer is HTTP/1.1 with "Transfer-Encoding: chunked" and no
// Content-Length: the client learns the size only at the last chunk.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/support/TestServer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_server SIZE [--chunked] [--stall-at BYTES [--stall-ms MS]]\n");
    return 2;
}

bool ParseNumber(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    std::uint64_t size = 0;
    std::uint64_t stallAt = 0;
    std::uint64_t stallMs = 5000;
    bool stall = false;
    if (!ParseNumber(argv[1], size)) {
        return Usage();
    }
    bool chunked = false;
    for (int i = 2; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--chunked") == 0) {
            chunked = true;
            continue;
        }
        if (++i >= argc) {
            return Usage();
        }
        if (std::strcmp(option, "--stall-at") == 0 && ParseNumber(argv[i], stallAt)) {
            stall = true;
        } else if (std::strcmp(option, "--stall-ms") != 0 || !ParseNumber(argv[i], stallMs)) {
            return Usage();
        }
    }
    if (stall && stallAt > size) {
        return Usage();
    }

    TestServer::Script script;
    if (chunked) {
        // TestServer::Response writes HTTP/1.0, which has no chunked framing.
        script.push_back(TestServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
    } else {
        script.push_back(TestServer::Send(
            TestServer::Response(200, {"Content-Length: " + std::to_string(size)})));
    }
    const auto body = [chunked](std::uint64_t count, bool last) {
        return chunked ? TestServer::SendChunked(count, last) : TestServer::SendPattern(count);
    };
    if (stall) {
        script.push_back(body(stallAt, false));
        script.push_back(TestServer::Pause(std::chrono::milliseconds(stallMs)));
        script.push_back(body(size - stallAt, true));
    } else {
        script.push_back(body(size, true));
    }

    TestServer server(std::chrono::minutes(10));
    server.Route("/bench.bin", std::move(script));
    std::printf("%u\n", server.Port());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
