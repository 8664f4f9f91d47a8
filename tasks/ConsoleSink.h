#pragma once
// Where background tasks write lines for the page's console and the console
// log file. The program points it at its browser host; until then (tests,
// headless tools) lines go nowhere. Safe from any thread.
#include <memory>
#include <mutex>
#include <string>

namespace vel {

class IConsoleSink {
 public:
  virtual ~IConsoleSink() = default;
  // Called from any thread.
  virtual void ConsoleLog(const std::string& messageText) = 0;
};

class TConsoleSink {
 public:
  // Replaces the sink in force; nullptr switches the output off.
  static void Set(std::shared_ptr<IConsoleSink> sink) {
    std::lock_guard lock(Mutex());
    Slot() = std::move(sink);
  }
  static std::shared_ptr<IConsoleSink> Get() {
    std::lock_guard lock(Mutex());
    return Slot();
  }
  // Writes the line to the sink in force, if any.
  static void Log(const std::string& messageText) {
    if (auto sink = Get()) sink->ConsoleLog(messageText);
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::shared_ptr<IConsoleSink>& Slot() {
    static std::shared_ptr<IConsoleSink> sink;
    return sink;
  }
};

}  // namespace vel
