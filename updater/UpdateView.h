#pragma once
// What the updater shows: one text line, one progress bar, an information
// message. The window and the console (headless) are the two forms.
#include <memory>
#include <string>

namespace vel {

class IUpdateView {
 public:
  virtual ~IUpdateView() = default;
  // The status text (lblMain).
  virtual void SetCaption(const std::string& text) = 0;
  // The progress bar's position, 0 to 100 (progressMain).
  virtual void SetProgress(int position) = 0;
  // An information message with an OK button; returns when it was answered.
  virtual void ShowInformation(const std::string& text) = 0;
  // Closes the window, which ends the program.
  virtual void Close() = 0;
  // True when a user watches and closes the window; false for the console,
  // which ends by itself where the window would wait.
  virtual bool Interactive() const = 0;
  // True once Close was called.
  virtual bool Closed() const = 0;
};

using IUpdateViewPtr = std::shared_ptr<IUpdateView>;

}  // namespace vel
