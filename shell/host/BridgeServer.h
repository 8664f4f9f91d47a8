#pragma once
// The page bridge's server: takes the `host` wrappers' requests on
// 127.0.0.1 at a free port, on the main loop, and runs each call through the
// native dispatch. Only the program's pages can call: every request must be
// a POST carrying this run's random token, "Host: 127.0.0.1:<port>",
// "Origin: file://" (what the browser sends for file pages) and a body of at
// most 64 MB; anything else is refused with 403 before a handler runs.
//
// POST /call/<name> (body: the arguments as a JSON array, header
// X-Bridge-Call: the call id) answers {"r": value}, or {} for undefined.
// A finished answer is kept by its call id until the page's next call
// (call ids are "<page>-<number>" and a page makes one call at a time shows
// that it has the earlier answers), at most a minute. A freed answer's id is
// remembered for that minute: asked for again, it answers {} and the call is
// not run again. A call still running after 8 s is answered
// {"pending": true}; the page then asks
// POST /wait/<id>, which is held up to 8 s and answers the same way. This
// way a call may take longer than the browser's 10 s limit for one request.
// Calls run one at a time on the main loop and never nest; timers and task
// messages may run between two calls of one page function (the page runs in
// a process of its own), so pages pull their data again on each broadcast.
// Main thread only.
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "shell/commands/NativeTable.h"

namespace vel {

class TBridgeServer {
 public:
  static constexpr std::size_t kMaxBody = std::size_t{64} << 20;
  static constexpr std::chrono::seconds kAnswerKept{60};
  static constexpr std::chrono::seconds kHoldLimit{8};

  // Listens at once; raises when no port can be had. The table and the
  // services must outlive the server.
  TBridgeServer(std::span<const TNativeRow> table, TNativeServices& services);
  ~TBridgeServer();
  TBridgeServer(const TBridgeServer&) = delete;
  TBridgeServer& operator=(const TBridgeServer&) = delete;

  int Port() const;
  const std::string& Token() const;
  // The page script that defines `host` for this server.
  std::string Script() const;

 private:
  struct TImpl;
  std::shared_ptr<TImpl> FImpl;
};

}  // namespace vel
