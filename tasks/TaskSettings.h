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
  // Whether waits inside task bodies (TParallelBase::Pause) wait; on unless
  // set off (tests).
  static bool BodyPauses();
  static void SetBodyPauses(bool enabled);
  // The command service's remote host; empty in local mode.
  static std::string RemoteHost();
  static void SetRemoteHost(const std::string& host);
  // The port of the other workstation's database server; 5984 unless set.
  static int RemotePort();
  static void SetRemotePort(int port);
  // The root URL of the database server on `host` at the remote port, with
  // the scheme of the configured database URL: "http://host:port/". An IPv6
  // literal gets its brackets.
  static std::string RemoteRootUrl(const std::string& host);
};

}  // namespace vel
