// Any bytes through the CGATS and CxF target-set readers: a target set or an
// import error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/TargetsetDoc.h"
#include "common/Str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const vel::TJson grey1 = {10, 6, 6}, grey2 = {25, 19, 19}, grey3 = {50, 40, 40}, grey4 = {75, 64, 64},
                          grey5 = {90, 80, 80};
  static const vel::TJson tvi = vel::TJson::parse(R"({"K": {"40": 16, "80": 13}, "CMY": {"40": 13, "80": 10}})");
  try {
    (void)vel::TTargetsetDoc::ImportFromCGATS(text, grey1, grey2, grey3, grey4, grey5, tvi, "K", "CMY", "CMY", "CMY",
                                              "ECI-Fogra39");
  } catch (const vel::EGeneralError&) {
  }
  try {
    (void)vel::TTargetsetDoc::ImportFromCXF(text, grey1, grey2, grey3, grey4, grey5, tvi, "K", "CMY", "CMY", "CMY",
                                            "ECI-Fogra51");
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
