#pragma once
// The program's dealings with the operating system that have no better home:
// its version, the local database server, running other programs, log file
// names, date and time text from scan files, probing a URL, the running
// instance's window, and file, process and image helpers.
#include <chrono>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace vel {

class TApp {
 public:
  TApp() = delete;

  // The name under which the database server is started and stopped.
  static constexpr const char* kCouchService = "Apache CouchDB";
  // How long GetDosOutput lets a program run unless the caller says otherwise.
  static constexpr std::chrono::milliseconds kDosOutputTimeLimit = std::chrono::minutes(10);
  // How long starting or stopping the database server may take.
  static constexpr std::chrono::milliseconds kServiceTimeLimit = std::chrono::seconds(60);

  // "major.minor.release", plus "." and the build number when it is not 0.
  static std::string GetAppVersion();
  static std::string VersionText(int major, int minor, int release, int build);

  // ServiceStart(local machine, "Apache CouchDB").
  static bool StartCouchDB();
  // When the configured database URL answers: True at once. Otherwise runs
  // the configured start command (default: the development launcher with its
  // data in the configured data folder, else the application-data folder's
  // "couchdb") and waits until the URL answers. True only when it ends up
  // answering. Only the database server of this machine can be started.
  static bool ServiceStart(const std::string& sMachine, const std::string& sService);
  // As StartCouchDB, for a thread that must not block the main loop: the
  // wait ends early when stop is signalled or every request is cancelled
  // (TRequestCancel). A server is started only for a loopback URL at which
  // nothing listens, and only one per process while it runs. False with the reason the user is shown
  // (what was tried and why nothing answers).
  static bool StartCouchDB(std::stop_token stop, std::string& reason);
  // Ends the database server this process started (its whole process
  // group): SIGTERM, SIGKILL once timeLimit has passed. Nothing when none was
  // started.
  static void StopStartedCouchDB(std::chrono::milliseconds timeLimit = std::chrono::seconds(5));
  // Stops the local process that listens on the configured URL's port and
  // waits until the URL no longer answers; True when it ended stopped.
  static bool ServiceStop(const std::string& sMachine, const std::string& sService);
  // The data folder of the local database server, ending with "/". Throws
  // EGeneralError "CouchDB installation folder not detected" when none is
  // configured and the default one does not exist.
  static std::string GetCouchDatabasesPath();

  // Runs program with its arguments in the folder work (empty: the current
  // one), with environment added to this program's (the way to hand it
  // secrets), and returns what it wrote to standard output and standard error,
  // decoded as UTF-8 (Windows-1252 when it is not UTF-8). When timeLimit
  // passes the program is killed and its output so far is returned. Empty
  // when it could not be started.
  static std::string GetDosOutput(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& work,
                                  const std::map<std::string, std::string>& environment = {},
                                  std::chrono::milliseconds timeLimit = kDosOutputTimeLimit);

  // path + "/" + yyyymmdd-hhnnss-zzz (local time now) + "_" + logObject + "." + extension.
  static std::string LogFileName(const std::string& path, const std::string& logObject,
                                 const std::string& extension);
  static std::string LogFileName(const std::string& path, const std::string& logObject,
                                 const std::string& extension, TDateTime now);

  // Deletes the folder with everything in it; symbolic links are removed, never
  // followed. Failures are ignored.
  static void DeleteDir(const std::string& DirName);
  // The first IPv4 address of an interface that is up, not loopback;
  // "No IP Address" when there is none.
  static std::string LocalIP();
  // GET url (its first "PORT" replaced by port) with the database account,
  // timeout milliseconds to connect. True on a successful (2xx) answer.
  static bool IsURLAvailable(const std::string& url, int port, int timeout);
  // GET url with the database account, timeout milliseconds to connect and
  // ten seconds more to answer; cancelled with every request
  // (TRequestCancel) and when `stop` (when given) is signalled. True on a
  // 2xx answer; otherwise `why` (when given) says what happened: the
  // connection error, the time limit or the status; `refused` (when given)
  // tells whether nothing listened at the address.
  static bool ProbeURL(const std::string& url, int timeout, std::string* why,
                       const std::stop_token* stop = nullptr, bool* refused = nullptr);
  // Asks the running instance to bring its window to the front; nothing when
  // none listens.
  static void ReactivateWindow();

  // "m/d/yyyy" becomes "yyyy-mm-ddT"; text with three "-" parts stays as it
  // is; anything else, or a date that does not exist, gives "".
  static std::string EnsureISODate(const std::string& dateStr);
  // "h:m:s AM/PM" becomes "hh:mm:ss" on the 24-hour clock ("12:xx AM" is
  // "00:xx"); text without AM or PM stays as it is; unreadable text gives "".
  static std::string Ensure24HoursTime(const std::string& timeStr);

  // Sends SIGTERM to the first other process with exactly that name; True when
  // one was found and signalled.
  static bool CloseProcess(const std::string& processName);
  // True when a running process has that name, ignoring case.
  static bool IsProcessRunning(const std::string& processName);
  // Nothing to do on this platform.
  static void RefreshTaskbarNotificationArea();

  // Nothing when the file does not exist; else up to retries attempts 500 ms
  // apart. Throws EGeneralError "Error deleting file <path>: <reason>".
  static void DeleteFileSafe(const std::string& path, int retries);
  // Copies with overwrite, up to retries attempts 500 ms apart. Throws
  // EGeneralError "Error copying file <source>: <reason>".
  static void CopyFileSafe(const std::string& source, const std::string& destination, int retries);
  // Size in bytes; -1 when there is no such file.
  static int64_t FileSize(const std::string& aFilename);
  // Total size of the files in dir and, with subdir, in all its subfolders
  // (symbolic links are not followed).
  static int64_t GetDirSize(const std::string& dir, bool subdir);
  // "500 bytes", "1.50 KB", "12.3 MB", "1,024 KB" ... in the process locale.
  static std::string BytesToDisplay(int64_t A);
  // JSON array of the folder's files whose names contain "job_", in listing
  // order, while their running total size stays below upToFileSize (0: all).
  static std::string GetOldestFilesInFolder(const std::string& path, int64_t upToFileSize);
  // Deletes files matching the mask (folder + "/" + wildcard pattern) that are
  // at least AOlderThanDays whole days old, at most maxDeleted of them (0: no
  // limit). Files that cannot be deleted are skipped, whatever AFailOnError.
  static void ClearLogs(const std::string& AFileMask, int AOlderThanDays, bool AFailOnError, int maxDeleted);
  // The folder the program is installed under.
  static std::string GetProgramFilesPath();
  // The file's lines (decoded by byte-order mark, else UTF-8, else
  // Windows-1252), each followed by CR LF. Throws EGeneralError.
  static std::string ReadFileUsingStringList(const std::string& path);
  // Scales a PNG image to newHeight keeping its proportions and saves it as
  // PNG; False on any failure.
  static bool ResizePNGImage(const std::string& path, int newHeight, const std::string& destinationPath);
};

}  // namespace vel
