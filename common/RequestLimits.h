#pragma once
// How long one database request may take as a whole: the settings' limit
// for its kind, or the main loop's shorter limit when it is made on the
// main loop's thread (a page call or a timer must not freeze the window).
#include <chrono>

namespace vel {

class TRequestLimits {
 public:
  TRequestLimits() = delete;

  // Requests made on the calling thread from now on use the main loop's
  // limit.
  static void MarkMainLoopThread();
  static bool OnMainLoopThread();
  // The limit for a request on the calling thread; longRequest for views,
  // lists and bulk requests.
  static std::chrono::milliseconds For(bool longRequest);
};

}  // namespace vel
