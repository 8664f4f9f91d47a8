/*
 * Finds the listeners by joining two views of /proc: the TCP tables give the inodes of sockets
 * listening on the port, and the links in each process's fd folder show who holds one. Both sides
 * are spelled "socket:[inode]", so the match is a plain set lookup. A table or folder that cannot
 * be opened adds nothing and raises no error.
 */
#include "common/ListeningProcesses.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vel {

namespace {

// Socket inodes in the listening state on that port, from a /proc/net table.
void ListeningInodes(const char* table, int port, std::set<std::string>& inodes) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    const auto colon = local.rfind(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    // The port is the hexadecimal tail of the local address: "0100007F:1F90" gives 1F90, which is
    // 8080.
    if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.insert("socket:[" + inode + "]");
  }
}

}  // namespace

std::vector<pid_t> ProcessesListeningOn(int port) {
  std::set<std::string> sockets;
  ListeningInodes("/proc/net/tcp", port, sockets);
  ListeningInodes("/proc/net/tcp6", port, sockets);
  std::vector<pid_t> pids;
  if (sockets.empty()) return pids;
  DIR* proc = ::opendir("/proc");
  if (!proc) return pids;
  while (const dirent* e = ::readdir(proc)) {
    const std::string name = e->d_name;
    // Only folders named wholly in digits are processes; this also makes the stol below succeed.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::string fdFolder = "/proc/" + name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (!fds) continue;
    bool found = false;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char target[64];
      // readlink adds no terminator, so one byte of the buffer is kept free for it.
      const ssize_t n = ::readlink((fdFolder + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (sockets.contains(target)) {
        found = true;
        break;
      }
    }
    ::closedir(fds);
    if (found) pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  ::closedir(proc);
  return pids;
}

}  // namespace vel
