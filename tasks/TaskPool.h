#pragma once
// The task kit's global thread pool: a fixed number of worker threads (the
// machine's cores, at least 4) that take queued work in order. The pool lives
// until the process ends and is never joined: the program's shut-down
// bounds the wait for its tasks itself.
#include <functional>

namespace vel {

class TTaskPool {
 public:
  static void Queue(std::function<void()> work);
};

}  // namespace vel
