#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <thread>

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port that nothing listens on now; nginx takes it a moment later.
std::uint16_t FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

// A double-quoted nginx string: only the quote and the backslash need escaping.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

bool Accepts(std::uint16_t port) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

}  // namespace

NginxServer::NginxServer(const std::string& folder, std::uint64_t rateLimit)
    : NginxServer(folder, [rateLimit] {
          Options options;
          options.rateLimit = rateLimit;
          return options;
      }()) {
}

NginxServer::NginxServer(const std::string& folder, const Options& options) {
    char pattern[] = "/tmp/zelk-nginx-XXXXXX";
    if (!::mkdtemp(pattern)) {
        return;
    }
    prefix_ = pattern;
    // Another program may take the free port first; then nginx cannot bind it, and a
    // port of its own is tried.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
        port_ = FreePort();
        WriteConfiguration(folder, options);
        Start();
    }
}

void NginxServer::WriteConfiguration(const std::string& folder, const Options& options) const {
    std::ofstream conf(prefix_ + "/nginx.conf");
    conf << "daemon off;\n"
         << "master_process off;\n"
         << "user root;\n"
         << "pid " << prefix_ << "/nginx.pid;\n"
         << "error_log " << prefix_ << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format transfer '$status \"$http_range\" $body_bytes_sent $connection "
            "$request_time';\n"
         << "  access_log " << prefix_ << "/access.log transfer;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << kind << "_temp_path " << prefix_ << ";\n";
    }
    if (options.connectionLimit) {
        // Keyed on the server's name, so that the limit is the whole server's rather
        // than each client address's; a request with an empty key would not count.
        conf << "  limit_conn_zone $server_name zone=perserver:1m;\n";
    }
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    server_name nginx-peer;\n"
         << "    root " << folder << ";\n"
         << "    limit_rate " << options.rateLimit << ";\n";
    if (options.maxRanges) {
        conf << "    max_ranges " << *options.maxRanges << ";\n";
    }
    if (options.connectionLimit) {
        // 503, as hosts that cap their connections answer; nginx's own default too,
        // said here so that a later default cannot change what the tests meet.
        conf << "    limit_conn perserver " << *options.connectionLimit << ";\n"
             << "    limit_conn_status 503;\n";
    }
    for (const auto& [name, value] : options.extraHeaders) {
        conf << "    add_header " << name << ' ' << Quoted(value) << " always;\n";
    }
    conf << "  }\n"
         // Tells Requests() whether requests are still in progress; a socket of its
         // own keeps it out of the access log and out of the connection limit.
         << "  server {\n"
         << "    listen unix:" << prefix_ << "/status.sock;\n"
         << "    access_log off;\n"
         << "    location / { stub_status; }\n"
         << "  }\n"
         << "}\n";
}

std::optional<int> NginxServer::RequestsInProgress() const {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = prefix_ + "/status.sock";
    if (client < 0 || path.size() >= sizeof address.sun_path) {
        if (client >= 0) {
            ::close(client);
        }
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::string answer;
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string ask = "GET / HTTP/1.0\r\nHost: status\r\n\r\n";
        if (::send(client, ask.data(), ask.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(ask.size())) {
            char buffer[1024];
            ssize_t got = 0;
            while ((got = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(client);
    // ... Reading: 0 Writing: 1 Waiting: 0
    const auto reading = answer.find("Reading: ");
    if (reading == std::string::npos) {
        return std::nullopt;
    }
    int read = 0;
    int write = 0;
    std::istringstream fields(answer.substr(reading));
    std::string label;
    if (!(fields >> label >> read >> label >> write)) {
        return std::nullopt;
    }
    return read + write - 1;  // this status request is being written too
}

NginxServer::~NginxServer() {
    Kill();
    if (!prefix_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(prefix_, ignored);
    }
}

bool NginxServer::Start() {
    if (pid_ > 0 || prefix_.empty() || port_ == 0) {
        return Running();
    }
    const std::string conf = prefix_ + "/nginx.conf";
    // nginx writes its pid file only once it holds its port: until then a connection
    // could reach whoever else listens there.
    const std::string pidFile = prefix_ + "/nginx.pid";
    std::filesystem::remove(pidFile);
    // A killed server leaves its status socket behind, and nginx will not bind over it.
    std::filesystem::remove(prefix_ + "/status.sock");
    pid_ = ::fork();
    if (pid_ == 0) {
        // A group of its own, so that a kill reaches nginx under `timeout` as well.
        ::setpgid(0, 0);
        ::execlp("timeout", "timeout", "300", "/usr/sbin/nginx", "-e", "stderr", "-p",
                 prefix_.c_str(), "-c", conf.c_str(), nullptr);
        ::_exit(127);
    }
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // it could not start
            return false;
        }
        if (std::filesystem::exists(pidFile) && Accepts(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    return false;
}

void NginxServer::Kill() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<NginxServer::Request> NginxServer::Requests() const {
    // nginx logs a request once it has ended, and under limit_rate that can be a moment
    // after the client has had its last byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Running() && RequestsInProgress().value_or(0) > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<Request> requests;
    std::ifstream log(prefix_ + "/access.log");
    std::string line;
    while (std::getline(log, line)) {
        // 206 "bytes=100-" 900 3 0.012
        std::istringstream fields(line);
        Request request;
        fields >> request.status >> std::quoted(request.range) >> request.bodyBytesSent >>
            request.connection >> request.seconds;
        requests.push_back(request);
    }
    return requests;
}
