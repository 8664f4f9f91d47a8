/*
 * Judges from repeated polls whether a file can be read. The caller frames the See calls of a poll
 * with BeginPoll and EndPoll; See compares each identity with the stored sighting, and a change
 * starts the file afresh. MarkFailed switches a file to counting failed tries, and StillReady asks
 * again between polls without altering anything.
 */
#include "shell/intake/ScanSightings.h"

namespace vel {

void TScanSightings::EndPoll() {
  for (auto it = FFiles.begin(); it != FFiles.end();) it = FSeen.count(it->first) ? std::next(it) : FFiles.erase(it);
}

TScanReadiness TScanSightings::See(const std::string& path, const TScanFileIdentity& identity,
                                   std::chrono::system_clock::time_point now) {
  FSeen.insert(path);
  const auto it = FFiles.find(path);
  if (it == FFiles.end() || !(it->second.identity == identity)) {
    FFiles[path] = {identity, 0, now, false};
    return TScanReadiness::Waiting;
  }
  TSighting& seen = it->second;
  seen.seenTwice = true;
  // MarkFailed starts the count at 1, so the next eight unchanged sightings answer Failed (2 to 9)
  // and the ninth reaches 10 and answers GiveUp.
  if (seen.failedTries > 0) return ++seen.failedTries >= kMaxFailedTries ? TScanReadiness::GiveUp : TScanReadiness::Failed;
  if (identity.size == 0) return now - seen.firstSeen >= FEmptyLimit ? TScanReadiness::GiveUp : TScanReadiness::Waiting;
  return Settled(seen, now) ? TScanReadiness::Ready : TScanReadiness::Waiting;
}

bool TScanSightings::Settled(const TSighting& seen, std::chrono::system_clock::time_point now) const {
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(seen.identity.mtimeNs)));
  // A modification time in the future gives a negative age, so such a file waits.
  return now - written >= kSettleAge;
}

bool TScanSightings::StillReady(const std::string& path, const TScanFileIdentity& identity,
                                std::chrono::system_clock::time_point now) const {
  const auto it = FFiles.find(path);
  if (it == FFiles.end()) return false;
  const TSighting& seen = it->second;
  return seen.seenTwice && seen.failedTries == 0 && identity.size > 0 && seen.identity == identity &&
         Settled(seen, now);
}

void TScanSightings::MarkFailed(const std::string& path, const TScanFileIdentity& identity) {
  // The empty time point is harmless because See tests failedTries before it looks at firstSeen.
  FFiles[path] = {identity, 1, std::chrono::system_clock::time_point(), true};
}

}  // namespace vel
