#pragma once
// Ending the program on SIGTERM and SIGINT at any moment, also while the main
// loop is busy: the signal is read on a thread of its own, which cancels
// every database request in flight (so a busy main loop is freed), asks the
// main loop to quit and arms the exit guard. A second signal ends the program
// at once.
//
// The exit guard ends the process when shut-down takes too long, whatever a
// server or a worker does: after `cancelAfter` it cancels every request in
// flight, after `limit` it ends the database server the program started and
// exits.
#include <chrono>
#include <functional>

namespace vel {

class TQuitSignals {
 public:
  TQuitSignals() = delete;

  // Installs the handlers; `quit` then runs on the main loop for the first
  // signal. Call once, early.
  static void Install(std::function<void()> quit);
  // True once a signal asked the program to end.
  static bool Requested();
};

class TExitGuard {
 public:
  TExitGuard() = delete;

  // How long shut-down may take.
  static constexpr std::chrono::milliseconds kCancelAfter = std::chrono::seconds(4);
  static constexpr std::chrono::milliseconds kLimit = std::chrono::seconds(10);

  // Starts the guard once (later calls change nothing); `exitCode` is the
  // code the process ends with when the guard ends it.
  static void Arm(int exitCode, std::chrono::milliseconds cancelAfter = kCancelAfter,
                  std::chrono::milliseconds limit = kLimit);
  // Shut-down ended in time: the guard does nothing more (a later Arm starts
  // a new one).
  static void Disarm();
};

}  // namespace vel
