#pragma once
// Process-wide settings of the task kit: how long after its start a task's
// body runs, whether task bodies make their closing pause, and the remote
// host whose database server the remote-following clients of new tasks speak
// to. Safe from any thread.
#include <chrono>
#include <string>

namespace vel {

class TTaskSettings {
 public:
  // Delay of a task's start timer; 300 ms unless set.
  static std::chrono::milliseconds StartDelay();
  static void SetStartDelay(std::chrono::milliseconds delay);
  // Whether task bodies pause before they end (each task class names its
  // pause); on unless set off (tests and benchmarks).
  static bool EndPauses();
  static void SetEndPauses(bool enabled);
  // The command service's remote host; empty in local mode.
  static std::string RemoteHost();
  static void SetRemoteHost(const std::string& host);
};

}  // namespace vel
