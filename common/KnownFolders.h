#pragma once
// The user's known folders, read from the environment each time so a test can
// point them anywhere through HOME, XDG_CONFIG_HOME (user-dirs.dirs holds the
// documents folder) and XDG_DATA_HOME.
#include <string>

namespace vel {

class TKnownFolders {
 public:
  // The XDG documents folder, else $HOME/Documents. No trailing separator.
  static std::string Documents();
  // $XDG_DATA_HOME, else $HOME/.local/share. No trailing separator.
  static std::string DataHome();
  // The application-data folder: DataHome() + "/ZQ/VelmoraReport/".
  static std::string AppData();
  // The system's folder under the documents folder: Documents() + "/ZQ/".
  static std::string DocumentsZQ();
};

}  // namespace vel
