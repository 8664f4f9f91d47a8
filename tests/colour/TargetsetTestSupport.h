#pragma once
// Shared inputs of the target-set import tests: fixture files, the user's grey
// patches and tone value curves, and a check of the error prefix.
#include <string>

#include <gtest/gtest.h>

#include "colour/TargetsetDoc.h"
#include "common/Str.h"

namespace vel::test {

inline std::string ReadTargetsetFixture(const std::string& name) {
  return TStr::ReadUnicodeSafe(std::string(VEL_SOURCE_DIR) + "/tests/colour/targetsets/" + name);
}

// The parameters the target-set controller passes besides the file text.
struct TImportArgs {
  TJson cmy1 = {10, 6, 6};
  TJson cmy2 = {25, 19, 19};
  TJson cmy3 = {50, 40, 40};
  TJson cmy4 = {75, 64, 64};
  TJson cmy5 = {90, 80, 80};
  TJson tvi = TJson::parse(R"({"ISO K": {"40": 16, "80": 13.5}, "ISO CMY": {"40": 13, "80": 10}})");
  std::string tviK = "ISO K";
  std::string tviCMY = "ISO CMY";
  std::string grayStandard = "ECI-Fogra39";

  TTargetsetDoc Cgats(const std::string& text) const {
    return TTargetsetDoc::ImportFromCGATS(text, cmy1, cmy2, cmy3, cmy4, cmy5, tvi, tviK, tviCMY, tviCMY, tviCMY,
                                          grayStandard);
  }
  TTargetsetDoc Cxf(const std::string& text) const {
    return TTargetsetDoc::ImportFromCXF(text, cmy1, cmy2, cmy3, cmy4, cmy5, tvi, tviK, tviCMY, tviCMY, tviCMY,
                                        grayStandard);
  }
  TTargetsetDoc Measurement(const std::string& text) const {
    return TTargetsetDoc::ImportFromMeasurement(text, cmy1, cmy2, cmy3, cmy4, cmy5, tvi, tviK, tviCMY, tviCMY,
                                                tviCMY, grayStandard);
  }
};

// The message of the error that `call` raises; fails the test when there is none.
template <class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const EGeneralError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error raised";
  return "";
}

}  // namespace vel::test
