/*
 * Binds fixed file names to six folder watches. Each Watch method hands its own watch, its file
 * names and two flags (delete afterwards, compare by checksum) to Arm, which configures the watch
 * and starts it. The callbacks are moved along this path into the watch. The constructor runs
 * ClearWatches, so the Watch methods dereference their pointers without a test.
 */
#include "shell/intake/ReportHotFolder.h"

namespace vel {

using std::chrono::milliseconds;

// Each assignment destroys the former watch, so a folder must be armed again afterwards, and a
// reference to an old watch must not be kept across this call.
void TReportHotFolder::ClearWatches() {
  FScanXML = std::make_unique<TFolderWatch>(milliseconds(100));
  FScanErrorXML = std::make_unique<TFolderWatch>(milliseconds(100));
  FCurrentJobXML = std::make_unique<TFolderWatch>(milliseconds(100));
  FTransferToQDMXML = std::make_unique<TFolderWatch>(milliseconds(100));
  FIntelliTraxLog = std::make_unique<TFolderWatch>(milliseconds(1000));
  FIntelliTrax2 = std::make_unique<TFolderWatch>(milliseconds(100));
}

void TReportHotFolder::Arm(TFolderWatch& watch, const std::string& folder, const std::vector<std::string>& names,
                           bool deleteAfter, bool checksum, TFileNotification onFile, TFileNotification onError) {
  // Monitor comes last, so that the first file found already meets both callbacks and the checksum
  // setting.
  watch.SetCallback(std::move(onFile));
  watch.SetCallbackError(std::move(onError));
  watch.SetUseChecksum(checksum);
  watch.Monitor(folder, names, deleteAfter);
}

void TReportHotFolder::WatchScanXML(const std::string& folder, TFileNotification onFile, TFileNotification onError) {
  Arm(*FScanXML, folder, {"scan.xml"}, true, false, std::move(onFile), std::move(onError));
}

void TReportHotFolder::WatchScanErrorXML(const std::string& folder, TFileNotification onFile,
                                         TFileNotification onError) {
  Arm(*FScanErrorXML, folder, {"scan_error.xml"}, true, true, std::move(onFile), std::move(onError));
}

void TReportHotFolder::WatchCurrentJob(const std::string& folder, TFileNotification onFile,
                                       TFileNotification onError) {
  // The job file stays in its folder after it is reported, unlike scan.xml, which is deleted.
  Arm(*FCurrentJobXML, folder, {"currentjob.xml"}, false, false, std::move(onFile), std::move(onError));
}

void TReportHotFolder::WatchTransferToQDM(const std::string& folder, TFileNotification onFile,
                                          TFileNotification onError) {
  Arm(*FTransferToQDMXML, folder, {"transferToQDM.xml"}, true, false, std::move(onFile), std::move(onError));
}

void TReportHotFolder::WatchIntelliTraxLog(const std::string& folder, TFileNotification onFile,
                                           TFileNotification onError) {
  Arm(*FIntelliTraxLog, folder, {"CBRLog.csv"}, false, true, std::move(onFile), std::move(onError));
}

void TReportHotFolder::WatchIntelliTrax2(const std::string& folder, TFileNotification onFile,
                                         TFileNotification onError) {
  // Four names share one watch, so one pair of callbacks serves all of them.
  Arm(*FIntelliTrax2, folder, {"Scan_M0_CMYK.txt", "Scan_M1_CMYK.txt", "Scan_M2_CMYK.txt", "Scan_M3_CMYK.txt"},
      false, true, std::move(onFile), std::move(onError));
}

}  // namespace vel
