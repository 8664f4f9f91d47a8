#pragma once
// Names of the shared databases that the tasks read and write.
namespace vel {

inline constexpr const char* kCentralDB = "velmora-central";
// Every target set and ink target is written here; a read that finds nothing
// here falls back to kCentralDB, where an older installation kept them.
inline constexpr const char* kTargetsetsDB = "velmora-targetsets";
inline constexpr const char* kJobsIndexDB = "velmora-jobs-report";
inline constexpr const char* kSpotsDB = "velmora-spots";
inline constexpr const char* kColorsDB = "velmora-colors";

}  // namespace vel
