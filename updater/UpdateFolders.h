#pragma once
// The folders the updater works with. Each comes from the user's environment,
// so a test can point them anywhere through HOME, XDG_CONFIG_HOME (the
// documents folder of user-dirs.dirs), XDG_DATA_HOME, XDG_RUNTIME_DIR and
// VELMORA_APP_FOLDER.
#include <string>
#include <vector>

namespace vel {

struct TUpdateFolders {
  std::string documents;   // the user's documents folder
  std::string dataHome;    // $XDG_DATA_HOME (default ~/.local/share)
  std::string app;         // the application's installation folder
  std::string lockFolder;  // where the running application keeps its single-instance lock

  // documents + "/ZQ/Updates": the announced packages, one folder per update id.
  std::string Updates() const { return documents + "/ZQ/Updates"; }
  // The folders an update may write into: the application's folder and the
  // system's own folders under the documents and application-data folders.
  std::vector<std::string> AllowedRoots() const { return {app, documents + "/ZQ", dataHome + "/ZQ"}; }

  // documents: the XDG documents folder, else ~/Documents. app:
  // $VELMORA_APP_FOLDER, else the folder this program lies in (it is
  // installed beside the application). lockFolder: the application's runtime
  // folder (empty when it cannot be had).
  static TUpdateFolders FromEnvironment();
};

}  // namespace vel
