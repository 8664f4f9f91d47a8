#include "shell/host/BridgeStartPage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/EmbeddedResources.h"

namespace vel {

namespace {
constexpr std::string_view kStampStart = R"(<meta name="velmora-start-page" content=")";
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

  const std::filesystem::path target = std::filesystem::path(uiFolder) / "index.html";
  if (std::ifstream in{target, std::ios::binary}) {
    std::ostringstream existing;
    existing << in.rdbuf();
    const std::string stamp = StampOf(existing.str());
    if (stamp.empty() || stamp == StampOf(page)) return false;
  }
  std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path temporary = target.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << page;
    if (!out.flush()) throw std::runtime_error("Cannot write the start page " + temporary.string());
  }
  std::filesystem::rename(temporary, target);
  return true;
}

}  // namespace vel
