#pragma once
// The shared databases a scan meets (central settings, presses, a target set
// with its ink targets, scoring, the jobs index) and small helpers for the
// job tasks' tests.
#include <fstream>
#include <sstream>
#include <string>

#include "common/EmbeddedResources.h"
#include "common/Str.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {

inline std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/scans/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline TJson InkTarget(const std::string& colorId, std::vector<double> lab, double density) {
  return {{"_id", "inktarget_targetset_ISO_" + colorId},
          {"type", "inktarget"},
          {"targetset_id", "targetset_ISO"},
          {"color", colorId},
          {"color_id", colorId},
          {"lab", {{"target", lab}}},
          {"density", {{"target", density}, {"tolerance", {0.05, 0.1}}}},
          {"delta_e", {{"tolerance", {5, 6}}}}};
}

// The objects a sheet-fed job refers to, saved through `put(db, doc)`: the
// 4-unit press, the ISO target set with its ink targets, the standard scoring,
// the report configuration and the spot ink target.
template <class TPut>
void PutReferenceObjects(TPut&& put) {
  const std::string central = "velmora-central";
  put(central, {{"_id", "press_4"},
                {"type", "press"},
                {"name", "XL 4"},
                {"number_of_units", 4},
                {"ink_keys", {{"count", 24}}}});
  put(central, {{"_id", "targetset_ISO"},
                {"type", "targetset"},
                {"name", "ISO Coated v2"},
                {"delta_e_formula", "CIE L*a*b*"},
                {"tvi_formula", "tvi_density"}});
  put(central, InkTarget("black", {16, 0, 0}, 1.8));
  put(central, InkTarget("cyan", {55, -37, -50}, 1.45));
  put(central, InkTarget("magenta", {48, 74, -3}, 1.4));
  put(central, InkTarget("yellow", {89, -5, 93}, 1.05));
  put(central, InkTarget("paper", {95, 0, -2}, 0.07));
  put(central, {{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}});
  put(central, {{"_id", "config-report"}});
  put("velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}});
}

class JobWorldFixture : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    InstallObjectDatabaseDesigns(*client);
    for (const char* db : {"velmora-central", "velmora-jobs-report", "velmora-colors", "velmora-spots"})
      EnsureDatabase(db);
    const std::string central = "velmora-central";
    Put(central, {{"_id", "am1"},
                  {"type", "automatch"},
                  {"name", "Sheetfed"},
                  {"press", "press_4"},
                  {"targetset", "targetset_ISO"},
                  {"scoring", "scoring_std"}});
    // A perfecting press: units 1 to 4 print the front, 5 to 8 the back.
    Put(central, {{"_id", "am_perfecting"},
                  {"type", "automatch"},
                  {"name", "Perfecting"},
                  {"press", "press_8"},
                  {"targetset", "targetset_ISO"}});
    Put(central, {{"_id", "press_8"},
                  {"type", "press"},
                  {"name", "XL 8 P"},
                  {"number_of_units", 8},
                  {"perfector_position", 4},
                  {"ink_keys", {{"count", 24}}}});
    Put(central, {{"_id", "am_incomplete"}, {"type", "automatch"}, {"name", "Half done"}});
    PutReferenceObjects([this](const std::string& db, const TJson& doc) { Put(db, doc); });
  }
};

}  // namespace vel::test
