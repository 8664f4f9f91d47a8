#include "updater/UpdateFolders.h"

#include <filesystem>
#include <glib.h>

#include "common/SingleInstance.h"

namespace vel {

namespace {

std::string Environment(const char* name) {
  const char* value = g_getenv(name);
  return value && *value ? std::string(value) : std::string();
}

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

TUpdateFolders TUpdateFolders::FromEnvironment() {
  TUpdateFolders folders;
  // The environment may have changed since GLib first looked (tests).
  g_reload_user_special_dirs_cache();
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const std::string home = g_get_home_dir();
  folders.documents = documents && *documents ? std::string(documents) : home + "/Documents";

  folders.dataHome = Environment("XDG_DATA_HOME");
  if (folders.dataHome.empty()) folders.dataHome = home + "/.local/share";

  folders.app = Environment("VELMORA_APP_FOLDER");
  if (folders.app.empty()) folders.app = ProgramFolder();

  try {
    folders.lockFolder = TSingleInstance::RuntimeFolder();
  } catch (const std::exception&) {
    folders.lockFolder.clear();
  }
  return folders;
}

}  // namespace vel
