#pragma once
// The program's working folders under the application-data folder, made
// ready at every start: the browser cache and the scan queue start empty
// (the queue folder exists, the cache folder is left to the browser), the
// problems and incoming folders are created when missing and keep their
// files. The application-data folder itself is open to the user only (0700).
#include <string>

namespace vel {

class TWorkFolders {
 public:
  // appData ends with "/".
  static std::string Cache(const std::string& appData) { return appData + "cache/"; }
  static std::string Queue(const std::string& appData) { return appData + "queue/"; }
  static std::string Problems(const std::string& appData) { return appData + "problems/"; }
  static std::string Incoming(const std::string& appData) { return appData + "incoming/"; }
  static std::string Ui(const std::string& appData) { return appData + "ui/"; }

  // Throws EGeneralError when a folder cannot be created or made private.
  static void Prepare(const std::string& appData);
};

}  // namespace vel
