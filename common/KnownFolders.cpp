/*
 * Works out the user's folder paths from the environment and GLib's XDG directory lookup, falling
 * back to places under the home folder. Nothing is kept between calls here, and no folder is
 * created, so a returned path may not exist yet.
 */
#include "common/KnownFolders.h"

#include <glib.h>

namespace vel {

namespace {

// An unset variable and an empty one both give an empty string, so callers test empty() alone.
std::string Environment(const char* name) {
  const char* value = g_getenv(name);
  return value && *value ? std::string(value) : std::string();
}

std::string Home() {
  const std::string home = Environment("HOME");
  return home.empty() ? std::string(g_get_home_dir()) : home;
}

}  // namespace

std::string TKnownFolders::Documents() {
  // The environment may have changed since GLib first looked (tests).
  g_reload_user_special_dirs_cache();
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return documents && *documents ? std::string(documents) : Home() + "/Documents";
}

std::string TKnownFolders::DataHome() {
  const std::string dataHome = Environment("XDG_DATA_HOME");
  return dataHome.empty() ? Home() + "/.local/share" : dataHome;
}

std::string TKnownFolders::AppData() { return DataHome() + "/ZQ/VelmoraReport/"; }

std::string TKnownFolders::DocumentsZQ() { return Documents() + "/ZQ/"; }

}  // namespace vel
