#include "shell/intake/ScanSightings.h"

namespace vel {

void TScanSightings::EndPoll() {
  for (auto it = FFiles.begin(); it != FFiles.end();) it = FSeen.count(it->first) ? std::next(it) : FFiles.erase(it);
}

TScanReadiness TScanSightings::See(const std::string& path, const TScanFileIdentity& identity,
                                   std::chrono::system_clock::time_point now) {
  FSeen.insert(path);
  const auto it = FFiles.find(path);
  if (it == FFiles.end()) {
    FFiles[path] = {identity, 0};
    return TScanReadiness::Waiting;
  }
  TSighting& seen = it->second;
  if (!(seen.identity == identity)) {
    seen = {identity, 0};
    return TScanReadiness::Waiting;
  }
  if (seen.failedTries > 0) return ++seen.failedTries >= kMaxFailedTries ? TScanReadiness::GiveUp : TScanReadiness::Failed;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(identity.mtimeNs)));
  return now - written >= kSettleAge ? TScanReadiness::Ready : TScanReadiness::Waiting;
}

void TScanSightings::MarkFailed(const std::string& path, const TScanFileIdentity& identity) {
  FFiles[path] = {identity, 1};
}

}  // namespace vel
