// Serves /bench.bin, SIZE bytes of a fixed pattern with a Content-Length, on
// 127.0.0.1. Prints the port, then serves until its standard input closes (or ten
// minutes have passed).
//
// With --stall-at BYTES the body goes quiet for --stall-ms milliseconds (5000 unless
// given) after its first BYTES bytes, so that a client's idle cost can be measured.
// The pattern starts over after the pause; only the length matters here.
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
    std::fprintf(stderr, "usage: bench_server SIZE [--stall-at BYTES [--stall-ms MS]]\n");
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
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) {
            return Usage();
        }
        if (std::strcmp(argv[i], "--stall-at") == 0 && ParseNumber(argv[i + 1], stallAt)) {
            stall = true;
        } else if (std::strcmp(argv[i], "--stall-ms") != 0 || !ParseNumber(argv[i + 1], stallMs)) {
            return Usage();
        }
    }
    if (stall && stallAt > size) {
        return Usage();
    }

    TestServer::Script script = {
        TestServer::Send(TestServer::Response(200, {"Content-Length: " + std::to_string(size)}))};
    if (stall) {
        script.push_back(TestServer::SendPattern(stallAt));
        script.push_back(TestServer::Pause(std::chrono::milliseconds(stallMs)));
        script.push_back(TestServer::SendPattern(size - stallAt));
    } else {
        script.push_back(TestServer::SendPattern(size));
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
