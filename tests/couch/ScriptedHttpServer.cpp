#include "tests/couch/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include "tests/support/LoopbackListener.h"

namespace vel::test {

namespace {

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 404: return "Not Found";
    case 409: return "Conflict";
    default: return status >= 500 ? "Internal Server Error" : "Status";
  }
}

// Reads until the peer stops sending for a moment or the request is whole.
bool ReadRequest(int fd, RecordedRequest& request) {
  std::string data;
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  for (;;) {
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      size_t lineEnd = data.find("\r\n");
      std::string first = data.substr(0, lineEnd);
      request.method = first.substr(0, first.find(' '));
      request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
      size_t pos = lineEnd + 2;
      while (pos < headerEnd) {
        size_t end = data.find("\r\n", pos);
        std::string line = data.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          request.headers[name] = value;
        }
        pos = end + 2;
      }
      if (auto it = request.headers.find("content-length"); it != request.headers.end())
        contentLength = std::stoul(it->second);
    }
  }
  request.body = data.substr(headerEnd + 4, contentLength);
  return true;
}

}  // namespace

ScriptedReply ScriptedReply::Http(int status, const std::string& body, const std::string& extraHeaders) {
  ScriptedReply r;
  r.raw = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
          "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
  return r;
}

ScriptedReply ScriptedReply::Drop() {
  ScriptedReply r;
  r.drop = true;
  return r;
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedReply> script) : script_(std::move(script)) {
  listenFd_ = test::ListenOnLoopback(port_);
  thread_ = std::thread([this] { Serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  thread_.join();
  ::close(listenFd_);
}

std::string ScriptedHttpServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedHttpServer::Serve() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    HandleConnection(fd);
    ::close(fd);
  }
}

void ScriptedHttpServer::HandleConnection(int fd) {
  RecordedRequest request;
  if (!ReadRequest(fd, request)) return;
  ScriptedReply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    reply = next_ < script_.size() ? script_[next_++]
                                   : ScriptedReply::Http(404, R"({"error":"not_found","reason":"unscripted"})");
  }
  if (reply.drop) return;
  size_t sent = 0;
  while (sent < reply.raw.size()) {
    ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace vel::test
