#pragma once
// A tiny HTTP server on 127.0.0.1 for the connection probe's tests. The answer
// depends on the path: a path starting "/<3 digits>" answers that status (others 200), "/silent" accepts and never
// answers. It runs on its own thread, polls in short steps and stops with the object;
// it never lives longer than a minute.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mdv::framework::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd >= 0) Serve(fd);
    }
  }
  void Serve(int fd) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    if (path == "/silent") {
      held_.push_back(fd);  // open and mute until the server ends
      return;
    }
    // The first piece of the path names the status when it is three digits.
    std::string status = path.size() > 1 ? path.substr(1, path.find('/', 1) - 1) : "";
    if (status.size() != 3 || status.find_first_not_of("0123456789") != std::string::npos) {
      status = "200";
    }
    const std::string body = "hello";
    const std::string response = "HTTP/1.1 " + status + " X\r\nContent-Length: " +
                                 std::to_string(body.size()) +
                                 "\r\nLocation: /200\r\nConnection: close\r\n\r\n" + body;
    (void)!::write(fd, response.data(), response.size());
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace mdv::framework::testing
