#pragma once
// Watches one folder (without subfolders) for a fixed list of file names.
// Every change notification restarts a settle timer, so the files are checked
// only once the folder has been quiet for the settling time; then each listed
// file that exists (with the checksum test: whose MD5 changed) is read and
// handed to the success callback, and with delete-after removed. Main thread
// only; notifications and the timer run on the default main context.
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/host/LoopTimer.h"

namespace vel {

// (file name, the file's text); for an error: (path, the failure's message).
using TFileNotification = std::function<void(const std::string& fileName, const std::string& text)>;

class TFolderWatch {
 public:
  explicit TFolderWatch(std::chrono::milliseconds waitMilliseconds);
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  void SetCallback(TFileNotification callback) { FCallback = std::move(callback); }
  void SetCallbackError(TFileNotification callback) { FCallbackError = std::move(callback); }
  // How many changed files the checksum test let through.
  std::int64_t FoundFiles() const { return FfoundFiles; }
  bool UseChecksum() const { return FuseChecksum; }
  void SetUseChecksum(bool value) { FuseChecksum = value; }

  // Watches folderPath for fileNames. A missing folder changes nothing; a
  // watch that cannot start calls the error callback with ("",
  // "error-invalid-path").
  void Monitor(const std::string& folderPath, const std::vector<std::string>& fileNames, bool deleteAfter);
  bool Watching() const { return Fwatcher != nullptr; }
  // The settle timer's work: checks the watched files once.
  void CheckFiles();

 private:
  static void OnChanged(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
  void Stop();

  TFileNotification FCallback;
  TFileNotification FCallbackError;
  TLoopTimer FTimer;
  std::string FFolder;
  std::vector<std::string> Ffiles;
  std::map<std::string, std::string> FfilesChecksum;  // name -> MD5 (hexadecimal)
  bool FdeleteAfter = false;
  std::int64_t FfoundFiles = 0;
  bool FuseChecksum = false;
  GFileMonitor* Fwatcher = nullptr;
};

}  // namespace vel
