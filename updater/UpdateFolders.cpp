/*
 * Gathers the updater's folders from the environment and from the running program's own location.
 * The lock folder is left empty, not reported as an error, when finding it throws.
 */
#include "updater/UpdateFolders.h"

#include <filesystem>
#include <glib.h>

#include "common/KnownFolders.h"
#include "common/SingleInstance.h"

namespace vel {

namespace {

std::string Environment(const char* name) {
  const char* value = g_getenv(name);
  // A variable set to an empty text counts as unset, so the fallback applies.
  return value && *value ? std::string(value) : std::string();
}

std::string ProgramFolder() {
  std::error_code ec;
  // This link names the running executable, whatever the working directory.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

TUpdateFolders TUpdateFolders::FromEnvironment() {
  TUpdateFolders folders;
  folders.documents = TKnownFolders::Documents();
  folders.dataHome = TKnownFolders::DataHome();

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
