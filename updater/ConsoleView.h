#pragma once
// The headless form of the updater: status texts and messages are printed,
// one a line, on standard output.
#include <functional>

#include "updater/UpdateView.h"

namespace vel {

class TConsoleView : public IUpdateView {
 public:
  // onClose: called once by Close (ends the main loop).
  explicit TConsoleView(std::function<void()> onClose = {});

  void SetCaption(const std::string& text) override;
  void SetProgress(int) override {}
  void ShowInformation(const std::string& text) override;
  void Close() override;
  bool Interactive() const override { return false; }
  bool Closed() const override { return closed_; }

 private:
  std::function<void()> onClose_;
  bool closed_ = false;
};

}  // namespace vel
