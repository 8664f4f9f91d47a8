#pragma once
// What the host server needs of the main window.
namespace vel {

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // Closes the main window the way the system menu does, which ends the
  // program; headless: ends the main loop the same way.
  virtual void CloseWindow() = 0;
  // Brings the window to the front, restored when it was minimised.
  virtual void BringToFront() = 0;
};

}  // namespace vel
