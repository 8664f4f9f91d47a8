/*
 * Turns bursts of folder changes into single checks of the listed files. Monitor replaces the
 * list, the checksums and the GIO monitor; each notification then restarts FTimer, and when that
 * runs out CheckFiles goes through the names in order. A file that passes is read, given to the
 * callback and, if so set, removed. Failures to open or read go to the error callback.
 */
#include "shell/intake/FolderWatch.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Str.h"

namespace vel {

namespace {

std::string Md5Hex(const std::string& bytes) {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string hex = sum ? sum : "";
  g_free(sum);
  return hex;
}

}  // namespace

TFolderWatch::TFolderWatch(std::chrono::milliseconds waitMilliseconds) : FTimer(waitMilliseconds, /*oneShot=*/true) {
  FTimer.SetHandler([this] { CheckFiles(); });
}

TFolderWatch::~TFolderWatch() {
  FTimer.SetEnabled(false);
  Stop();
}

void TFolderWatch::Stop() {
  if (!Fwatcher) return;
  // Disconnected first, so that no notification can reach this object once the monitor has been
  // given up.
  g_signal_handlers_disconnect_by_data(Fwatcher, this);
  g_file_monitor_cancel(Fwatcher);
  g_object_unref(Fwatcher);
  Fwatcher = nullptr;
}

void TFolderWatch::Monitor(const std::string& folderPath, const std::vector<std::string>& fileNames,
                           bool deleteAfter) {
  std::error_code error;
  if (!std::filesystem::is_directory(folderPath, error)) return;
  Ffiles = fileNames;
  FfilesChecksum.clear();
  // An empty checksum means not seen yet, so the first check takes the file whatever it holds.
  for (const auto& name : Ffiles) FfilesChecksum[name] = "";
  FdeleteAfter = deleteAfter;
  FFolder = folderPath;
  while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
  // Ends the previous watch, so a second Monitor call replaces it and does not add another.
  Stop();
  GFile* folder = g_file_new_for_path(FFolder.c_str());
  GError* failure = nullptr;
  Fwatcher = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, &failure);
  g_object_unref(folder);
  if (!Fwatcher) {
    spdlog::info("Error {} {}", failure ? failure->code : 0, failure ? failure->message : "");
    if (failure) g_error_free(failure);
    if (FCallbackError) FCallbackError("", "error-invalid-path");
    return;
  }
  g_signal_connect(Fwatcher, "changed", G_CALLBACK(&TFolderWatch::OnChanged), this);
}

void TFolderWatch::OnChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
  // Each change starts the settling time again.
  auto* watch = static_cast<TFolderWatch*>(self);
  // Enabling a running timer does nothing, so it must be disabled first for the waiting time to
  // start anew.
  watch->FTimer.SetEnabled(false);
  watch->FTimer.SetEnabled(true);
}

void TFolderWatch::CheckFiles() {
  // Called directly, this also drops a check that is still pending.
  FTimer.SetEnabled(false);
  for (const std::string& name : Ffiles) {
    const std::string path = FFolder + "/" + name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    bool take = true;
    if (FuseChecksum) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        if (FCallbackError) FCallbackError(path, "Cannot open " + path);
        return;
      }
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string sum = Md5Hex(bytes.str());
      std::string& stored = FfilesChecksum[name];
      // With stored "" the file is taken; the same bytes next time give the same sum and are
      // passed over; edited bytes are taken again.
      take = stored.empty() || stored != sum;
      if (take) ++FfoundFiles;
      stored = sum;
    }
    // Without the checksum test a listed file is taken at every check for as long as it exists.
    if (!take || !std::filesystem::exists(path, error)) continue;
    spdlog::info("File picked up: {}", path);
    std::string text;
    try {
      text = TStr::ReadUnicodeSafe(path);
    } catch (const std::exception& e) {
      if (FCallbackError) FCallbackError(path, e.what());
      return;
    }
    try {
      if (FCallback) FCallback(name, text);
    } catch (const std::exception& e) {
      spdlog::warn("The handler of {} failed: {}", path, e.what());
    }
    // The error code overload keeps a failed removal from throwing. The removal is itself a change
    // in the folder, and the check it leads to skips the name because the file is gone.
    if (FdeleteAfter) std::filesystem::remove(path, error);
  }
}

}  // namespace vel
