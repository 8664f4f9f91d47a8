/*
 * Copies the embedded pages into a folder on disk, choosing between a full rewrite, a fill-in of
 * missing files and no change at all. Install compares the stamp in the folder's start page with
 * the embedded page's, and the result steers its loop over the resources. Nothing is remembered
 * between calls: the start page on disk is the record of what was installed.
 */
#include "shell/host/BridgeStartPage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "common/EmbeddedResources.h"

namespace vel {

namespace {
constexpr std::string_view kStampStart = R"(<meta name="velmora-start-page" content=")";
constexpr std::string_view kUiPrefix = "ui/";

void WriteThroughTemporary(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::create_directories(target.parent_path());
  // In the target's own folder, so the rename stays on one file system and replaces an existing
  // target in one step.
  const std::filesystem::path temporary = target.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write shows here too, as the stream keeps its error state; the throw comes
    // before the rename, so the old file stays.
    if (!out.flush()) throw std::runtime_error("Cannot write the page file " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
}
}  // namespace

std::string TBridgeStartPage::StampOf(const std::string& pageText) {
  const auto at = pageText.find(kStampStart);
  if (at == std::string::npos) return "";
  const auto from = at + kStampStart.size();
  const auto to = pageText.find('"', from);
  if (to == std::string::npos) return "";
  return pageText.substr(from, to - from);
}

bool TBridgeStartPage::Install(const std::string& uiFolder) {
  const auto resource = FindEmbeddedResource("ui/index.html");
  if (!resource) throw std::logic_error("The start page is not among the resources");
  const std::string page(*resource);
  const std::filesystem::path folder(uiFolder);

  // Stays true when no start page can be opened, which leads to a full write.
  bool everything = true;
  if (std::ifstream in{folder / "index.html", std::ios::binary}) {
    std::ostringstream existing;
    existing << in.rdbuf();
    const std::string stamp = StampOf(existing.str());
    if (stamp.empty()) return false;  // somebody else's user interface
    everything = stamp != StampOf(page);
  }

  // The start page goes last: until it is there with the new stamp, a
  // broken install is redone at the next start.
  bool wrote = false;
  for (const std::string_view name : EmbeddedResourceNames()) {
    if (!name.starts_with(kUiPrefix) || name == "ui/index.html") continue;
    const std::filesystem::path target = folder / std::filesystem::path(name.substr(kUiPrefix.size()));
    if (!everything && std::filesystem::exists(target)) continue;
    WriteThroughTemporary(target, *FindEmbeddedResource(name));
    wrote = true;
  }
  if (everything) {
    WriteThroughTemporary(folder / "index.html", page);
    wrote = true;
  }
  return wrote;
}

}  // namespace vel
