#pragma once
// Recorded HTTP requests sent again by a bare client: plain libcurl, one
// handle (so one kept-alive connection), each request's method, path, content
// type and body as recorded, the answers collected into strings.
//
// Revisions: a recorded request that sends a revision which an earlier
// recorded answer gave ("rev" or "_rev" of its JSON) gets, in that place, the
// revision the same answer gives in this run. So a save that replaced a stored
// document replaces it again instead of conflicting. Only those answers are
// parsed; the other answers are not looked at beyond their status.
//
// Renamed texts: texts given when the replay is made (document ids) can be
// replaced in every request's path and body by other texts for one run, so
// that a recorded save of a new document saves a new document again.
#include <cstddef>
#include <string>
#include <vector>

#include "bench/tasks/RecordingProxy.h"

namespace vel::bench {

class TRequestReplay {
 public:
  // root: the server's root URL; user and password for Basic authentication.
  TRequestReplay(std::vector<TExchange> exchanges, std::string root, std::string user, std::string password,
                 std::vector<std::string> renamed = {});
  ~TRequestReplay();
  TRequestReplay(const TRequestReplay&) = delete;
  TRequestReplay& operator=(const TRequestReplay&) = delete;

  // Sends every request once, in order. Empty when every answer had the
  // class of status (2xx, 4xx...) of its recorded answer; otherwise what
  // differed, and the run stops there. names: for each renamed text, the
  // text sent in its place in this run.
  std::string Run(const std::vector<std::string>& names = {});

  std::size_t Requests() const { return exchanges_.size(); }

 private:
  // A revision a request sends: its recorded text, and where an earlier
  // answer gives it (the answer's index and a JSON pointer into it).
  struct TRevisionUse {
    std::string recorded;
    std::size_t answer = 0;
    std::string pointer;
  };
  std::vector<TExchange> exchanges_;
  std::vector<std::vector<TRevisionUse>> uses_;        // per request
  std::vector<std::vector<std::string>> sourcePointers_;  // per answer: pointers a later request needs
  std::vector<std::string> renamed_;
  std::vector<std::vector<std::size_t>> renames_;  // per request: the renamed texts it sends
  std::string root_, user_, password_;
  void* curl_ = nullptr;  // CURL*
};

}  // namespace vel::bench
