#include "shell/WorkFolders.h"

#include <filesystem>
#include <system_error>

#include "common/App.h"
#include "common/Str.h"

namespace vel {

namespace {

void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw EGeneralError("Cannot create the folder " + path + ": " + ec.message());
}

}  // namespace

void TWorkFolders::Prepare(const std::string& appData) {
  // The user's scans, reports and intake ledger live below: nobody else may
  // enter the folder, also when an older version made it open to all.
  MakeFolder(appData);
  std::error_code ec;
  std::filesystem::permissions(appData, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               ec);
  if (ec) throw EGeneralError("Cannot make the folder " + appData + " private: " + ec.message());
  TApp::DeleteDir(Cache(appData));
  TApp::DeleteDir(Queue(appData));
  MakeFolder(Queue(appData));
  MakeFolder(Problems(appData));
  // Imported scans are moved here; without it every move fails and the scan
  // would be imported again at each poll.
  MakeFolder(Incoming(appData));
}

}  // namespace vel
