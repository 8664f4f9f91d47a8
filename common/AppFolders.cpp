// TApp: folders, their sizes and old files.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <ftw.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "common/App.h"
#include "common/SearchRecDB.h"

namespace vel {

namespace {

// A file's modification time as local date-time.
TDateTime LocalModifiedTime(const struct stat& st) {
  std::tm tm{};
  const time_t t = st.st_mtim.tv_sec;
  localtime_r(&t, &tm);
  return EncodeDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000)});
}

// The regular files directly in a folder, in the order the file system
// lists them, with their status (links are not followed).
template <typename Visit>
void ForEachFile(const std::string& folder, Visit visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    visit(name, st);
  }
  ::closedir(dir);
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  ::remove(path);  // a failure leaves the entry; the walk goes on
  return 0;
}

std::string LocaleNumber(double value, int decimals) {
  char buf[64];
  // The ' flag groups thousands the way the process locale does.
  std::snprintf(buf, sizeof buf, "%'.*f", decimals, value);
  return buf;
}

}  // namespace

void TApp::DeleteDir(const std::string& DirName) {
  // Depth first, without following symbolic links: a link is removed itself,
  // what it points to stays.
  ::nftw(DirName.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
}

int64_t TApp::GetDirSize(const std::string& dir, bool subdir) {
  int64_t total = 0;
  ForEachFile(dir, [&](const std::string&, const struct stat& st) { total += st.st_size; });
  if (!subdir) return total;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return total;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = dir + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) total += GetDirSize(path, true);
  }
  ::closedir(d);
  return total;
}

std::string TApp::BytesToDisplay(int64_t A) {
  const double kb = static_cast<double>(A) / 1024.0, mb = kb / 1024.0, gb = mb / 1024.0;
  if (kb < 1) return LocaleNumber(static_cast<double>(A), 0) + " bytes";
  if (mb < 1) return LocaleNumber(kb, kb < 10 ? 2 : kb < 100 ? 1 : 0) + " KB";
  if (gb < 1) return LocaleNumber(mb, mb < 10 ? 2 : mb < 100 ? 1 : 0) + " MB";
  return LocaleNumber(gb, gb < 10 ? 2 : gb < 100 ? 1 : 0) + " GB";
}

std::string TApp::GetOldestFilesInFolder(const std::string& path, int64_t upToFileSize) {
  nlohmann::ordered_json result = nlohmann::ordered_json::array();
  int64_t total = 0;
  ForEachFile(path, [&](const std::string& name, const struct stat& st) {
    if (name.find("job_") == std::string::npos) return;
    total += st.st_size;
    if (upToFileSize != 0 && total >= upToFileSize) return;
    result.push_back(TSearchRecDB{name, LocalModifiedTime(st), st.st_size, BytesToDisplay(st.st_size)});
  });
  return result.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

void TApp::ClearLogs(const std::string& AFileMask, int AOlderThanDays, bool /*AFailOnError*/, int maxDeleted) {
  // The mask's folder is used as a path; the current folder stays as it is.
  const std::filesystem::path mask(AFileMask);
  const std::string folder = mask.has_parent_path() ? mask.parent_path().string() : std::string(".");
  const std::string pattern = mask.filename().string();
  const double today = std::floor(Now());
  int handled = 0;
  ForEachFile(folder, [&](const std::string& name, const struct stat& st) {
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) return;
    const double age = std::trunc(today - LocalModifiedTime(st));
    if (age < AOlderThanDays) return;
    if (maxDeleted != 0 && handled >= maxDeleted) return;
    ++handled;
    ::unlink((folder + "/" + name).c_str());  // a file that cannot be deleted is skipped
  });
}

}  // namespace vel
