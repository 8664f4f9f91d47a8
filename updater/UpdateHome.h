#pragma once
// The updater's main form: it finds the announced package, installs it,
// deletes the announcement and starts the application again. Everything runs
// on the main thread in two one-shot 1000 ms timers of the GLib main loop.
#include <chrono>
#include <string>
#include <sys/types.h>

#include "couch/ICouchDB.h"
#include "updater/PackageExtractor.h"
#include "updater/UpdateFolders.h"
#include "updater/UpdateView.h"

namespace vel {

struct TUpdateOptions {
  TUpdateFolders folders;
  TExtractLimits limits;
  // How long the running application has to release its lock.
  std::chrono::milliseconds instanceWait = std::chrono::seconds(60);
  // The database server; empty: the configured one.
  std::string databaseUrl;
};

class TupdateHome {
 public:
  static constexpr const char* kUpdatesDatabase = "velmora-updates";
  static constexpr const char* kNoArgumentMessage = "Run the update procedure from inside Velmora applications.";
  static constexpr unsigned kTimerInterval = 1000;  // ms

  // updateId: the first command-line argument; hasArgument: whether there was one.
  TupdateHome(IUpdateViewPtr view, TUpdateOptions options, std::string updateId, bool hasArgument);
  ~TupdateHome();
  TupdateHome(const TupdateHome&) = delete;
  TupdateHome& operator=(const TupdateHome&) = delete;

  void FormCreate();
  void FormShow();
  void tmrProcessTimer();
  void tmrStartAppTimer();

  const std::string& ZipPath() const { return FZipPath; }
  const std::string& AppPath() const { return FAppPath; }
  // The program started at the end (-1: none).
  pid_t StartedApp() const { return startedApp_; }
  // 0 when the update was installed (or there was nothing to do), else 1.
  int ExitCode() const { return exitCode_; }

  // The steps, public so that tests can run them one by one.
  bool InstallPackage();
  bool ClearUpdateDocument();
  void SetStatus(const std::string& text, int value);

 private:
  static int ProcessTick(void* self);
  static int StartAppTick(void* self);
  void StopTimer(unsigned& id);

  ICouchDBPtr FCouch;
  std::string FZipPath;
  std::string FAppPath;

  IUpdateViewPtr view_;
  TUpdateOptions options_;
  std::string updateId_;
  bool hasArgument_;
  unsigned tmrProcess_ = 0;   // GLib source ids; 0 when disabled
  unsigned tmrStartApp_ = 0;
  pid_t startedApp_ = -1;
  int exitCode_ = 1;
};

}  // namespace vel
