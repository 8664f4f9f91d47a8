#pragma once
// The four timers of the main window, kept apart from any window so that a
// headless run has them too. All start disabled; the owner sets their
// handlers.
//   timerStartApp        100 ms, once: loads the start page
//   timerWatchFiles      5 s: polls the hot folders
//   timerScreensChanged  100 ms, once after a display change: repositions
//                        the window
//   timerRecheckJobs     10 s, remote mode: rechecks replicated jobs
#include "shell/host/LoopTimer.h"

namespace vel {

class TMainTimers {
 public:
  TMainTimers();

  // A monitor was added or removed: the window is repositioned 100 ms after
  // the first of several changes in a row.
  void DisplayChanged() { timerScreensChanged.SetEnabled(true); }

  TLoopTimer timerStartApp;
  TLoopTimer timerWatchFiles;
  TLoopTimer timerScreensChanged;
  TLoopTimer timerRecheckJobs;
};

}  // namespace vel
