#pragma once
// Names of the shared databases that the tasks read and write.
namespace vel {

inline constexpr const char* kCentralDB = "velmora-central";
inline constexpr const char* kJobsIndexDB = "velmora-jobs-report";
inline constexpr const char* kSpotsDB = "velmora-spots";
inline constexpr const char* kColorsDB = "velmora-colors";

}  // namespace vel
