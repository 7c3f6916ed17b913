#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

bool Accepts(std::uint16_t port) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

}  // namespace

NginxServer::NginxServer(const std::string& folder, std::uint64_t rateLimit) {
    char pattern[] = "/tmp/zelk-nginx-XXXXXX";
    if (!::mkdtemp(pattern)) {
        return;
    }
    prefix_ = pattern;
    // Another program may take the free port first; then nginx cannot bind it, and a
    // port of its own is tried.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
        port_ = FreePort();
        WriteConfiguration(folder, rateLimit);
        Start();
    }
}

void NginxServer::WriteConfiguration(const std::string& folder, std::uint64_t rateLimit) const {
    std::ofstream conf(prefix_ + "/nginx.conf");
    conf << "daemon off;\n"
         << "master_process off;\n"
         << "user root;\n"
         << "pid " << prefix_ << "/nginx.pid;\n"
         << "error_log " << prefix_ << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format transfer '$status \"$http_range\" $body_bytes_sent';\n"
         << "  access_log " << prefix_ << "/access.log transfer;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << kind << "_temp_path " << prefix_ << ";\n";
    }
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << folder << ";\n"
         << "    limit_rate " << rateLimit << ";\n"
         << "  }\n"
         << "}\n";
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
    std::vector<Request> requests;
    std::ifstream log(prefix_ + "/access.log");
    std::string line;
    while (std::getline(log, line)) {
        // 206 "bytes=100-" 900
        std::istringstream fields(line);
        Request request;
        fields >> request.status >> std::quoted(request.range) >> request.bodyBytesSent;
        requests.push_back(request);
    }
    return requests;
}
