/*
 * Turns an unpacked package into a list of install steps without changing anything on disk or in
 * the database. PlanInstall reads both JSON records, fixes the application folder from the
 * configured program, then checks the manifest entries in their order and appends one step for
 * each. Database entries get their documents loaded here, so a malformed file is found before any
 * database is touched. Any fault leaves by exception, so a caller never receives a partial plan.
 */
#include "updater/InstallPlan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/stat.h>

#include "common/Str.h"
#include "updater/PackageFiles.h"
#include "updater/PathRules.h"

namespace vel {

namespace {

// Only these names can be replaced by a "{couch}" entry; a database missing from the list makes
// the whole plan fail.
constexpr std::array<std::string_view, 10> kSystemDatabases = {
    "velmora-central", "velmora-jobs-report", "velmora-jobs",  "velmora-targetsets",  "velmora-preinstalled-targetsets",
    "velmora-spots",   "velmora-colors",      "velmora-scoring", "velmora-ctp-export", "velmora-updates"};

// Converts the JSON object through the from_json overload of T. Errors from that conversion are
// wrapped so that the message names the file.
template <typename T>
T ReadRecord(const std::string& staging, const std::string& name) {
  const std::string path = staging + "/" + name;
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the package is refused even when it points
  // to a regular file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EGeneralError("Error reading file " + path + ": the package holds no such file");
  const TJson json = ReadJsonObject(path);
  try {
    return json.get<T>();
  } catch (const std::exception& e) {
    throw EGeneralError("Error reading file " + path + ": " + e.what());
  }
}

// Drops leading folders and the last extension only: "db/velmora-colors.json" gives
// "velmora-colors" and "a.b.json" gives "a.b". A name whose only dot comes first, such as ".json",
// stays whole.
std::string WithoutExtension(const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

bool IsSystemDatabase(const std::string& name) {
  return std::find(kSystemDatabases.begin(), kSystemDatabases.end(), name) != kSystemDatabases.end();
}

TInstallPlan PlanInstall(const std::string& staging, const TUpdateFolders& folders) {
  const auto config = ReadRecord<TUpdateConfig>(staging, "config.json");
  const auto manifest = ReadRecord<TManifest>(staging, "manifest.json");

  TInstallPlan plan;
  plan.appPath = config.app;
  plan.appFolder = std::filesystem::path(config.app).parent_path().string();
  // The program path must be absolute and below the application folder; the last comparison
  // refuses a path that resolves to that folder itself.
  if (config.app.empty() || config.app.front() != '/' || !IsInsideFolder(config.app, folders.app) ||
      ResolvePath(config.app) == ResolvePath(folders.app))
    throw EGeneralError("The program " + config.app + " does not lie in the application folder " + folders.app);

  const auto roots = folders.AllowedRoots();
  std::set<std::string> destinations;
  for (const auto& file : manifest.files) {
    TInstallStep step;
    step.source = file.source;
    step.sourcePath = staging + "/" + file.source;
    const std::string copyFault = "Unable to copy file " + step.sourcePath + ". ";
    // PackageNameFault returns an empty text for an acceptable name. It runs first, so back() is
    // reached only when no fault was found.
    if (const std::string fault = PackageNameFault(file.source); !fault.empty() || file.source.back() == '/')
      throw EGeneralError(copyFault + "Not a file name of the package: " + (fault.empty() ? "a folder" : fault));
    struct stat st {};
    if (::lstat(step.sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw EGeneralError(copyFault + "The package holds no such file");

    if (file.target == "{couch}") {
      step.database = true;
      step.databaseName = WithoutExtension(file.source);
      if (!IsSystemDatabase(step.databaseName))
        throw EGeneralError("Unable to clear couchapp " + file.source + ". " + step.databaseName +
                            " is not a database of the system");
      step.docs = ReadDatabaseDocuments(step.sourcePath);
      // Two entries such as "a/velmora-colors.json" and "b/velmora-colors.json" lead to the same
      // database, where the second would wipe out the first.
      if (!destinations.insert("{couch}" + step.databaseName).second)
        throw EGeneralError(copyFault + "The database " + step.databaseName + " is listed twice");
      plan.steps.push_back(std::move(step));
      continue;
    }

    // "{app}" becomes the folder of the configured program, which may be a subfolder of
    // folders.app. Trailing slashes are then cut, so "/opt/velmora//" becomes "/opt/velmora",
    // while a lone "/" is kept.
    std::string target = file.target == "{app}" ? plan.appFolder : file.target;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    // The source keeps its subfolders: "bin/tool" with target "/opt/velmora" goes to
    // "/opt/velmora/bin/tool", whose folder must already exist.
    step.destination = target + "/" + file.source;
    if (target.empty() || target.front() != '/' || !IsInsideAnyFolder(step.destination, roots))
      throw EGeneralError(copyFault + "The target folder " + file.target + " is not one the update may change");
    const std::string folder = std::filesystem::path(step.destination).parent_path().string();
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw EGeneralError(copyFault + "The target folder " + folder + " does not exist");
    // A missing destination is fine, and so is a link, since the install renames the link itself
    // away; only a real folder is refused.
    if (::lstat(step.destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw EGeneralError("Unable to clear target file " + step.destination + ". It is a folder");
    // Resolved paths are compared, so that two spellings of one place count as the same file.
    if (!destinations.insert(ResolvePath(step.destination)).second)
      throw EGeneralError(copyFault + "The target file " + step.destination + " is listed twice");
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

}  // namespace vel
