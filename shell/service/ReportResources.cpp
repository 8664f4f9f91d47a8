/*
 * Copies files built into the program out to disk and leaves a file that is already there alone.
 * The installers differ in where their names come from: a fixed pair, a JSON manifest, or the
 * resource names under a prefix. Each passes its files one by one to WriteWhenMissing and counts
 * the writes, so a repeated run over complete folders returns 0. An exception ends a run midway;
 * what was written stays, and the next run adds the rest.
 */
#include "shell/service/ReportResources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/EmbeddedResources.h"
#include "common/Json.h"
#include "common/Str.h"

namespace vel {

namespace {

constexpr std::string_view kHelpPrefix = "lang/help/";

// Writes the resource to target unless a file is there already (or cannot be
// looked at); true when it was written.
bool WriteWhenMissing(const std::filesystem::path& target, std::string_view content) {
  std::error_code error;
  if (std::filesystem::exists(target, error) || error) return false;
  std::filesystem::create_directories(target.parent_path());
  // The content goes to a neighbouring ".new" file and gets its real name only once complete. A
  // half-written target would count as present at the next start and never be replaced.
  const std::filesystem::path temporary = target.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw EGeneralError("Cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
  return true;
}

}  // namespace

int TReportResources::Install(const std::string& documentsZQ) {
  int written = 0;
  for (const char* name : {"en.json", "help_move.json"}) {
    const auto resource = FindEmbeddedResource(std::string("lang/") + name);
    if (!resource) throw std::logic_error(std::string("The file ") + name + " is not among the resources");
    if (WriteWhenMissing(std::filesystem::path(documentsZQ) / "lang" / name, *resource)) ++written;
  }
  return written;
}

int TReportResources::InstallTargetsets(const std::string& documentsZQ) {
  const auto manifest = FindEmbeddedResource("targetsets/standards.json");
  if (!manifest) throw std::logic_error("The list of preinstalled target sets is not among the resources");
  int written = 0;
  const TJson list = TJson::parse(*manifest);
  for (const auto& file : list.at("files")) {
    const std::string path = file.get<std::string>();
    std::string name = "targetsets/" + path;
    // The lookup uses the lower-case name while the installed file keeps the manifest's spelling:
    // "Coated/A.json" is looked up as "targetsets/coated/a.json" but written as "Coated/A.json".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto resource = FindEmbeddedResource(name);
    if (!resource) throw std::logic_error("The target-set file " + path + " is not among the resources");
    if (WriteWhenMissing(std::filesystem::path(documentsZQ) / "Import/targetset/PSO" / path, *resource)) ++written;
  }
  return written;
}

int TReportResources::InstallHelp(const std::string& appData) {
  int written = 0;
  for (const std::string_view name : EmbeddedResourceNames()) {
    if (!name.starts_with(kHelpPrefix)) continue;
    // Cutting the 10 characters of the prefix keeps the language folder: "lang/help/en/a.html"
    // becomes "en/a.html" below "help".
    const std::filesystem::path relative(std::string(name.substr(kHelpPrefix.size())));
    if (WriteWhenMissing(std::filesystem::path(appData) / "help" / relative, *FindEmbeddedResource(name))) ++written;
  }
  return written;
}

}  // namespace vel
