/*
 * Decides which paths may be used, in two separate ways. The folder checks resolve both sides
 * against the file system and then compare texts, with an empty result from ResolvePath counting
 * as outside. PackageNameFault looks only at the characters of a name, so it needs no file to
 * exist.
 */
#include "updater/PathRules.h"

#include <filesystem>

namespace vel {

namespace fs = std::filesystem;

std::string ResolvePath(const std::string& path) {
  if (path.empty() || path.front() != '/') return {};
  std::error_code ec;
  // Accepts a path whose last parts do not exist yet, so a destination can be checked before it is
  // created.
  const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return {};
  std::string text = resolved.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string p = ResolvePath(path), f = ResolvePath(folder);
  if (p.empty() || f.empty()) return false;
  if (p == f) return true;
  // The closing slash keeps siblings apart: "/opt/app2/x" does not start with "/opt/app/". The
  // root already ends in one.
  const std::string prefix = f == "/" ? f : f + "/";
  return p.compare(0, prefix.size(), prefix) == 0;
}

bool IsInsideAnyFolder(const std::string& path, const std::vector<std::string>& folders) {
  for (const auto& folder : folders)
    if (IsInsideFolder(path, folder)) return true;
  return false;
}

std::string PackageNameFault(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.front() == '/') return "absolute path";
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return "drive letter";
  if (name.find('\\') != std::string::npos) return "backslash";
  if (name.find("..") != std::string::npos) return "\"..\" in the name";
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "control character";
  // Every part between slashes must be a real name; a trailing slash marks
  // a folder entry and is allowed.
  std::string body = name;
  // Drops one slash only: "lib/" passes as "lib", while "lib//" leaves "lib/", whose last part is
  // empty.
  if (body.back() == '/') body.pop_back();
  size_t start = 0;
  for (;;) {
    const size_t slash = body.find('/', start);
    const std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == ".") return "empty or \".\" path part";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return {};
}

}  // namespace vel
