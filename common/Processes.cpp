/*
 * Builds a snapshot of the running processes from /proc, which the list then answers lookups from.
 * ReadSystem collects the numeric folder names, sorts them, finds a name for each process and
 * hands id and name to Add, whose TProcess constructor runs Query for folder and owner. Nothing is
 * refreshed afterwards: a process that ends stays listed until Clear or the next ReadSystem. Both
 * of these destroy the TProcess objects, so a pointer from Find or a reference from GetItem must
 * not be kept across them.
 */
#include "common/Processes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace vel {

namespace {

std::string ProcFile(uint32_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// The executable's full path; empty when it cannot be read.
std::string ExecutablePath(uint32_t pid) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(ProcFile(pid, "exe").c_str(), buf.data(), buf.size());
  // readlink cuts a long target without an error, so an answer that fills the whole buffer may be
  // incomplete and counts as unreadable.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  // A program file replaced or removed while it runs.
  static const std::string kDeleted = " (deleted)";
  if (buf.size() > kDeleted.size() && buf.ends_with(kDeleted)) buf.resize(buf.size() - kDeleted.size());
  return buf;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LoginName(uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  // The strings of the entry lie in buf, so the name must be copied into the returned string
  // before buf goes away.
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return {};
  return found->pw_name;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

TProcess::TProcess(uint32_t AID, std::string AName) : ID(AID), Name(std::move(AName)) { Query(); }

void TProcess::Query() {
  const std::string exe = ExecutablePath(ID);
  // "/usr/bin/foo" gives the folder "/usr/bin". For "/init" the slash is at 0 and the substring is
  // empty, which the next test turns into "/" to tell it from an unreadable path.
  const auto slash = exe.rfind('/');
  Path = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  if (Path.empty() && slash == 0) Path = "/";
  User.clear();
  Domain.clear();
  // The effective user id is the second number of the "Uid:" line.
  std::ifstream status(ProcFile(ID, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) == 2)
      User = LoginName(static_cast<uid_t>(effective));
    break;
  }
}

std::string TProcess::Fullname() const {
  if (Path.empty()) return Name;
  return Path == "/" ? "/" + Name : Path + "/" + Name;
}

std::string TProcesses::ExecutableName(uint32_t pid) {
  if (auto exe = ExecutablePath(pid); !exe.empty()) return BaseName(exe);
  {
    // Arguments are separated by NUL, so reading up to the first one yields the program alone.
    // Kernel threads have an empty command line and fall through to comm.
    std::ifstream cmdline(ProcFile(pid, "cmdline"));
    std::string argv0;
    if (std::getline(cmdline, argv0, '\0') && !argv0.empty()) return BaseName(argv0);
  }
  std::ifstream comm(ProcFile(pid, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

void TProcesses::ReadSystem() {
  Clear();
  std::vector<uint32_t> ids;
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Process folders are named by digits alone; entries such as "self" or "meminfo" are passed
      // over.
      if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      ids.push_back(static_cast<uint32_t>(std::stoul(name)));
    }
    ::closedir(dir);
  }
  std::sort(ids.begin(), ids.end());
  for (const uint32_t pid : ids) {
    const std::string name = ExecutableName(pid);
    if (!name.empty()) Add(pid, name);  // empty: the process ended meanwhile
  }
}

int TProcesses::Add(uint32_t AID, const std::string& AName) {
  // A known id keeps its entry and its old name; AName is ignored then.
  if (const int i = IndexOf(AID); i >= 0) return i;
  // Each TProcess has its own allocation, so pointers given out by Find stay valid when the vector
  // grows.
  entries_.push_back({std::to_string(AID) + "=" + AName, std::make_unique<TProcess>(AID, AName)});
  return Count() - 1;
}

bool TProcesses::Find(uint32_t AProcessID, TProcess*& AProcess) const {
  const int i = IndexOf(AProcessID);
  AProcess = i >= 0 ? entries_[static_cast<size_t>(i)].process.get() : nullptr;
  return i >= 0;
}

bool TProcesses::Find(const std::string& AName, TProcess*& AProcess) const {
  const int i = IndexOf(AName);
  AProcess = i >= 0 ? entries_[static_cast<size_t>(i)].process.get() : nullptr;
  return i >= 0;
}

int TProcesses::IndexOf(uint32_t AProcessID) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].process->ID == AProcessID) return static_cast<int>(i);
  return -1;
}

int TProcesses::IndexOf(const std::string& AName) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameIgnoringCase(entries_[i].process->Name, AName)) return static_cast<int>(i);
  return -1;
}

void TProcesses::Clear() { entries_.clear(); }

TProcess& TProcesses::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("process list index out of range");
  return *entries_[static_cast<size_t>(Index)].process;
}

const std::string& TProcesses::GetEntry(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("process list index out of range");
  return entries_[static_cast<size_t>(Index)].text;
}

}  // namespace vel
