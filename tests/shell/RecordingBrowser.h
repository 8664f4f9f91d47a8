/*
 * Stands in for a browser by noting each request as text, with scripts and the threads they came
 * from kept in lists of their own. One mutex guards the three lists, so a test may read them while
 * other threads add to them.
 */
#pragma once
// A browser stand-in that records what the browser host asks of it.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/host/BrowserView.h"

namespace vel::test {

class RecordingBrowser : public IBrowserView {
 public:
  void LoadUrl(const std::string& url) override { Add("load " + url); }
  void LoadHome(const std::string& url) override { Add("home " + url); }
  // Script and thread are added under one lock, so the same index in both lists belongs to the
  // same call.
  void RunScript(const std::string& script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
    scriptThreads_.push_back(std::this_thread::get_id());
  }
  void ShowDevTools() override { Add("devtools"); }
  void AddUserScript(const std::string& source, const std::string& allowPattern) override {
    Add("script " + allowPattern + " " + source);
  }

  // Returns a copy, which stays valid after the lock is released.
  std::vector<std::string> Scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<std::thread::id> ScriptThreads() const {
    std::lock_guard lock(mutex_);
    return scriptThreads_;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_, calls_;
  std::vector<std::thread::id> scriptThreads_;
};

}  // namespace vel::test
