#pragma once
// Cancelling network requests. Every HTTP transfer of the program (the
// database client, the URL probe) is watched: it ends early when the process
// cancels everything in flight (shut-down, a signal) or when the stop token
// its owner gave is signalled. A cancelled transfer fails like one whose
// server went away.
#include <curl/curl.h>

#include <stop_token>

namespace vel {

class TRequestCancel {
 public:
  TRequestCancel() = delete;

  // Ends every transfer in flight and refuses every later one at once, until
  // Resume. Safe from any thread and from a thread that watches signals.
  static void CancelAll();
  // Lets transfers run again (a test that cancelled everything).
  static void Resume();
  static bool AllCancelled();

  // What a transfer's progress callback checks: true when it must end now.
  static bool ShouldStop(const std::stop_token* token);
  // A progress callback for libcurl (CURLOPT_XFERINFOFUNCTION, with
  // CURLOPT_NOPROGRESS off) whose data (CURLOPT_XFERINFODATA) is a
  // `const std::stop_token*` or null.
  static int CurlProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

}  // namespace vel
