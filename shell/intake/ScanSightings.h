#pragma once
// What the intake's polls have seen of each scan file: a file is ready for
// import only when it has settled (seen unchanged at the previous poll and
// last written at least kSettleAge ago), since a scanner may still be
// writing it and Linux has no write lock to tell. A file that could not be
// read (or was empty) waits until it changes; after kMaxFailedTries unchanged
// sightings it is given up.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "shell/intake/ScanFile.h"

namespace vel {

enum class TScanReadiness {
  Waiting,  // new, changed or too young
  Ready,    // settled
  Failed,   // could not be read and has not changed since
  GiveUp,   // could not be read and stayed unchanged for kMaxFailedTries polls
};

class TScanSightings {
 public:
  static constexpr std::chrono::seconds kSettleAge{2};
  static constexpr int kMaxFailedTries = 10;

  // Starts a poll; files not seen until EndPoll are forgotten then.
  void BeginPoll() { FSeen.clear(); }
  void EndPoll();
  // Records this poll's sighting of the file and answers its readiness.
  TScanReadiness See(const std::string& path, const TScanFileIdentity& identity,
                     std::chrono::system_clock::time_point now);
  // The file could not be read (or was empty): the first failed try.
  void MarkFailed(const std::string& path, const TScanFileIdentity& identity);
  void Forget(const std::string& path) { FFiles.erase(path); }

 private:
  struct TSighting {
    TScanFileIdentity identity;
    int failedTries = 0;  // 0: not failed
  };
  std::map<std::string, TSighting> FFiles;
  std::set<std::string> FSeen;
};

}  // namespace vel
