#pragma once
// The documents the large-document benchmarks read and write.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "common/Json.h"

namespace vel::bench {

// A measurement-like document of about 1 MB: many small patches with numbers.
inline std::string LargeDocText(const std::string& id) {
  TJson patches = TJson::array();
  for (int i = 0; patches.dump().size() < 1'000'000; ++i) {
    for (int k = 0; k < 200; ++k, ++i)
      patches.push_back({{"n", i}, {"L", 50.123456 + i % 50}, {"a", -3.5 + i % 7}, {"b", 2.25 * (i % 9)},
                         {"d", {1.41, 1.38, 1.02, 0.97}}, {"ink", "cyan"}});
  }
  return TJson{{"_id", id}, {"type", "measurement"}, {"patches", patches}}.dump();
}

// The stored processed measurement of the 600-patch sample sheet (about
// 840 KB): patches of some sixty members with nested objects and spectra.
inline std::string StoredMeasurementText() {
  const std::string path = std::string(VEL_SOURCE_DIR) + "/tests/colour/golden/sheet_600.svf.measurement.json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vel::bench
