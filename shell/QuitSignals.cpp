/*
 * Carries a signal from its handler through a pipe to a reader thread, where locks, logging and
 * database calls are allowed. The first signal cancels requests, arms the exit guard and queues
 * the quit function; a second one ends the process through EndNow. The guard is a detached thread
 * that polls a flag and a generation number, both under one mutex, and it too finishes in EndNow.
 */
#include "shell/QuitSignals.h"

#include <fcntl.h>
#include <glib.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/App.h"
#include "common/RequestCancel.h"

namespace vel {

namespace {

int gSignalPipe[2] = {-1, -1};
std::atomic<bool> gRequested{false};
std::function<void()>* gQuit = nullptr;  // set once, before any signal is read

// Few functions may be called in a signal handler; write is one of them. errno is put back because
// the interrupted code may be about to read it.
void OnSignal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  (void)!::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

gboolean QuitOnMainLoop(gpointer) {
  if (gQuit && *gQuit) (*gQuit)();
  return G_SOURCE_REMOVE;
}

// _exit runs no destructors or exit handlers, so a stuck thread cannot delay it. The database
// server and the buffered log are therefore dealt with first.
[[noreturn]] void EndNow(int exitCode) {
  TRequestCancel::CancelAll();
  TApp::StopStartedCouchDB(std::chrono::seconds(2));
  if (auto logger = spdlog::default_logger_raw()) logger->flush();
  ::_exit(exitCode);
}

void ReadSignals() {
  for (;;) {
    unsigned char signo = 0;
    const ssize_t n = ::read(gSignalPipe[0], &signo, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (gRequested.exchange(true)) {
      spdlog::warn("Ending at once on a second signal");
      // The exit code follows the shell convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
      EndNow(128 + signo);
    }
    spdlog::info("Ending on a signal");
    TRequestCancel::CancelAll();
    TExitGuard::Arm(128 + signo);
    g_main_context_invoke(nullptr, QuitOnMainLoop, nullptr);
  }
}

}  // namespace

void TQuitSignals::Install(std::function<void()> quit) {
  if (gQuit) return;
  gQuit = new std::function<void()>(std::move(quit));  // lives as long as the process
  if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) {
    spdlog::error("Cannot watch for signals: {}", std::strerror(errno));
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  std::thread(ReadSignals).detach();
}

bool TQuitSignals::Requested() { return gRequested.load(); }

namespace {
std::mutex gGuardMutex;
bool gGuardArmed = false;
// Raised by Disarm and by an Arm that takes effect, so the thread of an earlier guard sees that it
// is out of date.
unsigned gGuardGeneration = 0;

// Waits until `until`; false when the guard was disarmed meanwhile.
bool GuardStillArmed(unsigned generation, std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard lock(gGuardMutex);
      if (!gGuardArmed || gGuardGeneration != generation) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::lock_guard lock(gGuardMutex);
  return gGuardArmed && gGuardGeneration == generation;
}
}  // namespace

void TExitGuard::Disarm() {
  std::lock_guard lock(gGuardMutex);
  gGuardArmed = false;
  ++gGuardGeneration;
}

void TExitGuard::Arm(int exitCode, std::chrono::milliseconds cancelAfter, std::chrono::milliseconds limit) {
  unsigned generation = 0;
  {
    std::lock_guard lock(gGuardMutex);
    if (gGuardArmed) return;
    gGuardArmed = true;
    generation = ++gGuardGeneration;
  }
  {
    const auto start = std::chrono::steady_clock::now();
    std::thread([=] {
      if (!GuardStillArmed(generation, start + cancelAfter)) return;
      if (!TRequestCancel::AllCancelled()) {
        spdlog::warn("Shut-down still runs after {} s: cancelling the database requests in flight",
                     cancelAfter.count() / 1000);
        TRequestCancel::CancelAll();
      }
      // Both waits count from start: with 4 s and 10 s this one lasts about 6 s more.
      if (!GuardStillArmed(generation, start + limit)) return;
      spdlog::error("Shut-down did not end within {} s: ending now", limit.count() / 1000);
      EndNow(exitCode);
    }).detach();
  }
}

}  // namespace vel
