// Serves /bench.bin, SIZE bytes of a fixed pattern with a Content-Length, on
// 127.0.0.1. Prints the port, then serves until its standard input closes (or ten
// minutes have passed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/TestServer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_server SIZE\n");
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
    TestServer server(std::chrono::minutes(10));
    server.Route(
        "/bench.bin",
        {TestServer::Send(TestServer::Response(200, {"Content-Length: " + std::to_string(size)})),
         TestServer::SendPattern(size)});
    std::printf("%u\n", server.Port());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
