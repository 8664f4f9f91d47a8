// The main timers run on the main loop without a window.
#include <gtest/gtest.h>

#include "shell/host/MainTimers.h"
#include "tests/shell/LoopWait.h"

namespace vel::test {
namespace {

TEST(MainTimersTest, DisplayChangesInARowRepositionOnce) {
  TMainTimers timers;
  int repositioned = 0;
  timers.timerScreensChanged.SetHandler([&] { ++repositioned; });
  timers.DisplayChanged();
  // The 20 ms pause is well under the timer's 100 ms interval, so the second change arrives while
  // the first is still pending and nothing has run yet.
  RunLoopFor(std::chrono::milliseconds(20));
  timers.DisplayChanged();
  EXPECT_EQ(repositioned, 0);
  ASSERT_TRUE(RunLoopUntil([&] { return repositioned > 0; }));
  EXPECT_FALSE(timers.timerScreensChanged.Enabled());
  // Three intervals long, so a second run left over from the other change would show up in the
  // count.
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(repositioned, 1);

  timers.DisplayChanged();
  ASSERT_TRUE(RunLoopUntil([&] { return repositioned == 2; })) << "a later change repositions again";
}

TEST(MainTimersTest, EnablingAnEnabledTimerDoesNotRestartIt) {
  TLoopTimer timer(std::chrono::milliseconds(100));
  int ticks = 0;
  timer.SetHandler([&] { ++ticks; });
  timer.SetEnabled(true);
  // Enabled again every 20 ms: a restart would keep it from ever firing.
  ASSERT_TRUE(RunLoopUntil([&] {
    timer.SetEnabled(true);
    g_usleep(20000);
    // The second tick also proves that a timer not made one-shot keeps repeating.
    return ticks >= 2;
  }));
  EXPECT_TRUE(timer.Enabled());
  timer.SetEnabled(false);
  const int stopped = ticks;
  // Spans two full 100 ms intervals, so a timer still running would raise the count.
  RunLoopFor(std::chrono::milliseconds(250));
  EXPECT_EQ(ticks, stopped);
}

TEST(MainTimersTest, TimersStartDisabledWithTheirIntervals) {
  TMainTimers timers;
  using std::chrono::milliseconds;
  const std::pair<TLoopTimer*, milliseconds> expected[] = {{&timers.timerStartApp, milliseconds(100)},
                                                           {&timers.timerWatchFiles, milliseconds(5000)},
                                                           {&timers.timerScreensChanged, milliseconds(100)},
                                                           {&timers.timerRecheckJobs, milliseconds(10000)}};
  for (const auto& [timer, interval] : expected) {
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), interval);
  }
}

TEST(MainTimersTest, AOneShotTimerMayBeStartedAgainFromItsHandler) {
  TLoopTimer timer(std::chrono::milliseconds(10), /*oneShot=*/true);
  int ticks = 0;
  timer.SetHandler([&] {
    // Runs 1 and 2 start the timer again and run 3 does not, so the count ends at 3. Enabling an
    // enabled timer restarts nothing, so a one-shot timer has to count as disabled before its
    // handler is called, or this restart would be lost.
    if (++ticks < 3) timer.SetEnabled(true);
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(RunLoopUntil([&] { return ticks == 3; }));
  RunLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.Enabled());
}

}  // namespace
}  // namespace vel::test
