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
  TApp::DeleteDir(Cache(appData));
  TApp::DeleteDir(Queue(appData));
  MakeFolder(Queue(appData));
  MakeFolder(Problems(appData));
  // Imported scans are moved here; without it every move fails and the scan
  // would be imported again at each poll.
  MakeFolder(Incoming(appData));
}

}  // namespace vel
