/*
 * Tries the tools folder of each root in order and returns the first candidate that passes the
 * ownership and permission check. The check resolves links, then walks from the file up to the
 * root folder and stops at the first component it refuses. A refusal is logged and the search goes
 * on with the next root.
 */
#include "common/ToolFiles.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#ifndef VEL_SOURCE_DIR
#error "the build defines the source folder"
#endif

namespace vel {

namespace fs = std::filesystem;

namespace {

bool Refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool IsTrustedToolFile(const std::string& path, std::string* why) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return Refuse(why, path + " does not exist");
  const uid_t me = ::geteuid();
  bool first = true;
  for (fs::path p = real;; p = p.parent_path()) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Refuse(why, p.string() + " cannot be read");
    if (first && !S_ISREG(st.st_mode)) return Refuse(why, p.string() + " is not a regular file");
    if (st.st_uid != 0 && st.st_uid != me) return Refuse(why, p.string() + " belongs to another user");
    // /tmp, with mode 1777 and owner root, passes despite its write bits; the same bits on a
    // folder without the sticky bit are refused.
    const bool stickyRootFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !stickyRootFolder)
      return Refuse(why, p.string() + " can be written by other users");
    first = false;
    // The parent of "/" is "/" itself, so the root folder is checked too before the loop ends.
    if (p == p.parent_path()) break;
  }
  return true;
}

std::string FindToolFileIn(const std::string& relative, const std::vector<std::string>& roots) {
  std::error_code ec;
  for (const auto& root : roots) {
    const fs::path candidate = fs::path(root) / "tools" / relative;
    if (!fs::exists(candidate, ec)) continue;
    std::string why;
    if (IsTrustedToolFile(candidate.string(), &why)) return candidate.string();
    spdlog::warn("The helper file {} is not used: {}", candidate.string(), why);
  }
  return {};
}

std::string FindToolFile(const std::string& relative) {
  std::vector<std::string> roots = {(fs::path(VEL_INSTALL_PREFIX) / "share" / "velmora").string()};
#ifndef VEL_NO_SOURCE_TOOLS
  // A development build runs the helpers from the source tree it was built from.
  roots.emplace_back(VEL_SOURCE_DIR);
#endif
  return FindToolFileIn(relative, roots);
}

}  // namespace vel
