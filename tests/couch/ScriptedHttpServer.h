#pragma once
// A tiny HTTP server on 127.0.0.1 for failures the development database
// server cannot be made to show: it answers each request with the next reply
// of its script (or drops the connection) and records what it was sent. Every
// reply closes its connection.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vel::test {

struct ScriptedReply {
  std::string raw;    // the whole HTTP answer
  bool drop = false;  // close the connection without answering

  // An answer with the status, a JSON (or other) body and extra header lines.
  static ScriptedReply Http(int status, const std::string& body, const std::string& extraHeaders = {});
  static ScriptedReply Drop();
};

struct RecordedRequest {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // lower-case names
};

class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(std::vector<ScriptedReply> script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::string Url() const;  // "http://127.0.0.1:PORT/"
  int Port() const { return port_; }
  std::vector<RecordedRequest> Requests() const;

 private:
  void Serve();
  void HandleConnection(int fd);

  int listenFd_ = -1;
  int port_ = 0;
  std::vector<ScriptedReply> script_;
  size_t next_ = 0;
  std::vector<RecordedRequest> requests_;
  mutable std::mutex mutex_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vel::test
