/*
 * Sets the main window's timer intervals: the one-shot timers fire once per enabling, the others
 * repeat until disabled.
 */
#include "shell/host/MainTimers.h"

namespace vel {

using std::chrono::milliseconds;

TMainTimers::TMainTimers()
    : timerStartApp(milliseconds(100), /*oneShot=*/true),
      timerWatchFiles(milliseconds(5000)),
      timerScreensChanged(milliseconds(100), /*oneShot=*/true),
      timerRecheckJobs(milliseconds(10000)) {}

}  // namespace vel
