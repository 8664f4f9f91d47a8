/*
 * A single thread serves one connection at a time: Serve waits for a client or for the stop pipe,
 * and Handle reads the request head, records it, asks the script and sends the answer, after which
 * the connection is closed. The script runs on that thread, so state it shares with the test needs
 * its own locking. A request's body is not handed to the script.
 */
#pragma once
// An HTTP server on a free loopback port, on a thread of its own, that
// answers each request with what the test's script says and remembers the
// requests. For answers a real database server does not give.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/LoopbackListener.h"

namespace vel::test {

struct ScriptedRequest {
  std::string method, target;
  std::map<std::string, std::string> headers;  // names in lower case
  // The name must be given in lower case; a missing header looks the same as an empty one.
  std::string Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class ScriptedHttpServer {
 public:
  // The whole answer for a request (status line, headers, body).
  using Script = std::function<std::string(const ScriptedRequest&)>;

  explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
    listen_ = ListenOnLoopback(port_);
    if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("scripted server: pipe failed");
    // Started last, when the socket, the port and the pipe that Serve uses are ready.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedHttpServer() {
    (void)!::write(stop_[1], "x", 1);
    // The byte written above wakes the endless poll. Joining before the closes keeps the thread
    // from using closed descriptors.
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Returns a copy, because the server thread may append meanwhile.
  std::vector<ScriptedRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Each extra header must bring its own "\r\n", as the blank line follows directly. The length
  // counts bytes: a body of "{}" gives 2.
  static std::string Answer(int status, const std::string& reason, const std::string& body,
                            const std::string& contentType = "application/json",
                            const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
           "\r\n" + body;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Checked before accepting, so a stop wins over a waiting client.
      if (fds[1].revents) return;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Handle(fd);
      ::close(fd);
    }
  }

  void Handle(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      // The five seconds limit each silence, not the whole request; on a timeout the client gets a
      // close without an answer.
      if (::poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    ScriptedRequest request;
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // For "GET /db HTTP/1.1" the spaces are at 3 and 7, so the target is the 3 characters from 4,
    // "/db".
    const size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    for (size_t at = lineEnd + 2; at < head.size();) {
      const size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string line = head.substr(at, end - at);
      if (const size_t colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        // A repeated header keeps its last value.
        request.headers[name] = line.substr(v);
      }
      at = end + 2;
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    // Called after the lock is released, so a script may call Requests() and finds the current
    // request there.
    const std::string answer = script_(request);
    for (size_t done = 0; done < answer.size();) {
      // May send only part, hence the loop. MSG_NOSIGNAL turns a client that has gone into an
      // error instead of a SIGPIPE that would end the test program.
      const ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }

  Script script_;
  int listen_ = -1, port_ = 0, stop_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ScriptedRequest> requests_;
};

}  // namespace vel::test
