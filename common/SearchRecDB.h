#pragma once
// One file of TApp::GetOldestFilesInFolder's answer, with its JSON mapping.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "common/DateTime.h"

namespace vel {

struct TSearchRecDB {
  std::string Name;
  TDateTime ModifiedTime = 0;  // local time
  int64_t Size = 0;
  std::string SizeFormatted;
};

inline void to_json(nlohmann::ordered_json& j, const TSearchRecDB& r) {
  j = nlohmann::ordered_json{
      {"Name", r.Name}, {"ModifiedTime", r.ModifiedTime}, {"Size", r.Size}, {"SizeFormatted", r.SizeFormatted}};
}

}  // namespace vel
