#pragma once
// An HTTP proxy for benchmarks: listens on a free loopback port, passes every
// request on to one server with libcurl (one connection per client
// connection, kept alive) and remembers each request with its answer in the
// order the requests came. Point a client's root URL at Url() to record what
// it sends.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vel::bench {

struct TExchange {
  std::string method;
  std::string target;  // path and query, as sent ("/db/_all_docs?include_docs=true")
  std::string contentType;
  std::string body;
  long status = 0;
  std::string answer;  // the answer's body
};

class TRecordingProxy {
 public:
  // upstreamRoot: the server's root URL ("http://127.0.0.1:5984/").
  explicit TRecordingProxy(std::string upstreamRoot);
  ~TRecordingProxy();
  TRecordingProxy(const TRecordingProxy&) = delete;
  TRecordingProxy& operator=(const TRecordingProxy&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The exchanges recorded so far, in the order their requests came; the
  // record starts anew.
  std::vector<TExchange> Take();

 private:
  void Accept();
  void Serve(int connection);
  // Passes one request of the connection on and its answer back; false when
  // the connection is over.
  bool Relay(int connection, void* curl, std::string& buffer);

  std::string upstream_;  // without the trailing "/"
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<int> sockets_;
  std::vector<TExchange> exchanges_;
};

}  // namespace vel::bench
