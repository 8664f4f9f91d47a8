#include "common/ToolFiles.h"

#include <filesystem>
#include <vector>

#ifndef VEL_SOURCE_DIR
#error "the build defines the source folder"
#endif

namespace vel {

namespace fs = std::filesystem;

std::string FindToolFile(const std::string& relative) {
  const fs::path path = fs::path("tools") / relative;
  std::vector<fs::path> candidates;
  std::error_code ec;
  fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (int up = 0; !ec && up <= 4 && !folder.empty(); ++up) {
    candidates.push_back(folder / path);
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  candidates.push_back(fs::path(VEL_INSTALL_PREFIX) / "share" / "velmora" / path);
  candidates.push_back(fs::path(VEL_SOURCE_DIR) / path);
  for (const auto& c : candidates)
    if (fs::is_regular_file(c, ec)) return c.string();
  return {};
}

}  // namespace vel
