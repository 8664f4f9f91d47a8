#pragma once
// The file watches of the scanner's and inline devices' hand-over files, one
// TFolderWatch each. The program creates them but never arms one: the
// hot-folder intake runs on the command service's poll.
#include <memory>
#include <string>

#include "shell/intake/FolderWatch.h"

namespace vel {

class TReportHotFolder {
 public:
  TReportHotFolder() { ClearWatches(); }

  // Replaces every watch by a new, idle one.
  void ClearWatches();

  // Each sets the callbacks and watches one folder for its files.
  void WatchScanXML(const std::string& folder, TFileNotification onFile, TFileNotification onError);
  void WatchScanErrorXML(const std::string& folder, TFileNotification onFile, TFileNotification onError);
  void WatchCurrentJob(const std::string& folder, TFileNotification onFile, TFileNotification onError);
  void WatchTransferToQDM(const std::string& folder, TFileNotification onFile, TFileNotification onError);
  void WatchIntelliTraxLog(const std::string& folder, TFileNotification onFile, TFileNotification onError);
  void WatchIntelliTrax2(const std::string& folder, TFileNotification onFile, TFileNotification onError);

 private:
  static void Arm(TFolderWatch& watch, const std::string& folder, const std::vector<std::string>& names,
                  bool deleteAfter, bool checksum, TFileNotification onFile, TFileNotification onError);

  std::unique_ptr<TFolderWatch> FScanXML, FScanErrorXML, FCurrentJobXML, FTransferToQDMXML, FIntelliTraxLog,
      FIntelliTrax2;
};

}  // namespace vel
