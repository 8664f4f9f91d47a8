#pragma once
// A database server that does not do its job, on a free loopback port, for
// the tests of time limits and cancellation:
//   Silent  accepts connections, reads the requests and never answers;
//   Late    answers each request with an empty JSON object, but only after
//           a delay;
//   Refuse  holds the port without listening, so every connection is
//           refused.
// Connections stay open until they are answered or the server ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"

namespace vel::test {

class StallingServer {
 public:
  enum class Mode { Silent, Late, Refuse };

  explicit StallingServer(Mode mode, std::chrono::milliseconds delay = std::chrono::seconds(0))
      : mode_(mode), delay_(delay) {
    if (mode_ == Mode::Refuse) {
      listen_ = BoundOnly(port_);
      return;
    }
    listen_ = ListenOnLoopback(port_);
    if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("stalling server: pipe failed");
    thread_ = std::thread([this] { Serve(); });
  }
  ~StallingServer() {
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
      ::close(stop_[0]);
      ::close(stop_[1]);
    }
    ::close(listen_);
  }
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Connections accepted so far.
  int Connections() const { return connections_; }

  static const char* Name(Mode mode) {
    switch (mode) {
      case Mode::Silent: return "silent";
      case Mode::Late: return "late";
      case Mode::Refuse: return "refusing";
    }
    return "";
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd;
    Clock::time_point answerAt;
  };

  // A socket bound to a free loopback port that does not listen.
  static int BoundOnly(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("stalling server: cannot bind");
    port = ntohs(addr.sin_port);
    return fd;
  }

  void Serve() {
    std::vector<Connection> open;
    for (;;) {
      std::vector<pollfd> fds = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      for (const auto& c : open) fds.push_back({c.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 50);
      if (fds[1].revents) break;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          ++connections_;
          open.push_back({fd, Clock::now() + delay_});
        }
      }
      // Requests are read and dropped; a closed connection goes.
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        if (::read(fds[i].fd, buffer, sizeof buffer) <= 0) MarkClosed(open, fds[i].fd);
      }
      if (mode_ == Mode::Late) {
        const auto now = Clock::now();
        for (auto& c : open) {
          if (c.fd < 0 || now < c.answerAt) continue;
          const std::string body = "{}";
          const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
          (void)!::write(c.fd, answer.data(), answer.size());
          ::close(c.fd);
          c.fd = -1;
        }
      }
      std::erase_if(open, [](const Connection& c) { return c.fd < 0; });
    }
    for (const auto& c : open) ::close(c.fd);
  }

  static void MarkClosed(std::vector<Connection>& open, int fd) {
    for (auto& c : open)
      if (c.fd == fd) {
        ::close(c.fd);
        c.fd = -1;
      }
  }

  Mode mode_;
  std::chrono::milliseconds delay_;
  int listen_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace vel::test
