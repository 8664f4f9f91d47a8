/*
 * Prints captions and messages through one path, SetCaption, and reports closing once through the
 * callback.
 */
#include "updater/ConsoleView.h"

#include <cstdio>

namespace vel {

TConsoleView::TConsoleView(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

void TConsoleView::SetCaption(const std::string& text) {
  std::fprintf(stdout, "%s\n", text.c_str());
  // Flushed at once so that a reader on a pipe sees each status without delay.
  std::fflush(stdout);
}

void TConsoleView::ShowInformation(const std::string& text) { SetCaption(text); }

void TConsoleView::Close() {
  // The flag is set before the callback runs, so a Close from within it returns here.
  if (closed_) return;
  closed_ = true;
  if (onClose_) onClose_();
}

}  // namespace vel
