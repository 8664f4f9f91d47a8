#pragma once
// What the intake's polls have seen of each scan file: a file is ready for
// import only when it has settled (seen unchanged at the previous poll and
// last written at least kSettleAge ago), since a scanner may still be
// writing it and Linux has no write lock to tell. An empty file waits (it is
// usually being written) until it has stayed empty for the empty-file limit;
// then it is given up. A file that could not be read waits until it changes;
// after kMaxFailedTries unchanged sightings it is given up.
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
  GiveUp,   // could not be read and stayed unchanged for kMaxFailedTries polls,
            // or stayed empty for the empty-file limit
};

class TScanSightings {
 public:
  static constexpr std::chrono::seconds kSettleAge{2};
  static constexpr int kMaxFailedTries = 10;

  // How long a file may stay empty before it is given up.
  void SetEmptyLimit(std::chrono::seconds limit) { FEmptyLimit = limit; }

  // Starts a poll; files not seen until EndPoll are forgotten then.
  void BeginPoll() { FSeen.clear(); }
  void EndPoll();
  // Records this poll's sighting of the file and answers its readiness.
  TScanReadiness See(const std::string& path, const TScanFileIdentity& identity,
                     std::chrono::system_clock::time_point now);
  // The file could not be read (or was empty): the first failed try.
  void MarkFailed(const std::string& path, const TScanFileIdentity& identity);
  // Whether a file seen at the last poll is still settled as it was then,
  // without counting as a sighting: the next file of a backlog starts as
  // soon as one ends.
  bool StillReady(const std::string& path, const TScanFileIdentity& identity,
                  std::chrono::system_clock::time_point now) const;
  void Forget(const std::string& path) { FFiles.erase(path); }

 private:
  struct TSighting {
    TScanFileIdentity identity;
    int failedTries = 0;  // 0: not failed
    std::chrono::system_clock::time_point firstSeen;
    bool seenTwice = false;
  };
  bool Settled(const TSighting& seen, std::chrono::system_clock::time_point now) const;

  std::chrono::seconds FEmptyLimit{300};
  std::map<std::string, TSighting> FFiles;
  std::set<std::string> FSeen;
};

}  // namespace vel
