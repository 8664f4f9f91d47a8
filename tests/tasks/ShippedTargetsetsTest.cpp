// The target-set files and standard colours that come with the program: each
// file is where the first-run installation of its standard looks, parses,
// names the published table its values come from and holds plausible aims;
// the values of one printing condition are checked by hand against that
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "common/EmbeddedResources.h"
#include "common/Json.h"
#include "tasks/ParallelSetupTargetsets.h"

namespace vel {
namespace {

TJson Resource(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto text = FindEmbeddedResource(name);
  EXPECT_TRUE(text.has_value()) << name;
  return text ? TJson::parse(*text) : TJson();
}

// The shipped files by their path below the installation's PSO folder.
std::vector<std::string> ShippedFiles() {
  std::vector<std::string> files;
  const TJson manifest = Resource("targetsets/standards.json");
  for (const auto& file : manifest.at("files")) files.push_back(file.get<std::string>());
  return files;
}

double L(const TJson& ink) { return ink.at("lab").at("target").at(0).get<double>(); }

TEST(ShippedTargetsetsTest, EveryFileIsFoundByItsStandardAndHoldsPlausibleAims) {
  const std::vector<std::string> files = ShippedFiles();
  ASSERT_FALSE(files.empty());
  // No file among the resources is left out of the list.
  for (const std::string_view name : EmbeddedResourceNames()) {
    if (!name.starts_with("targetsets/") || name == "targetsets/standards.json") continue;
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](std::string path) {
      std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
      return "targetsets/" + path == name;
    })) << name << " is not installed";
  }
  const std::map<std::string, std::vector<std::string>> overprints = {
      {"cm", {"cyan", "magenta"}}, {"cy", {"cyan", "yellow"}}, {"my", {"magenta", "yellow"}}};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // kind/year/name: the installation of the code "kind\year" takes it.
    const auto first = path.find('/'), second = path.find('/', first + 1);
    ASSERT_NE(second, std::string::npos);
    std::string folder, prefix;
    ASSERT_TRUE(TParallelSetupTargetsets::StandardFolder(path.substr(0, first) + "\\" +
                                                             path.substr(first + 1, second - first - 1),
                                                         folder, prefix));
    EXPECT_EQ(path.substr(second + 1).rfind(prefix, 0), 0u) << "the installation looks for " << prefix;

    const TJson docs = Resource("targetsets/" + path);
    ASSERT_TRUE(docs.is_array());
    for (const TJson& set : docs) {
      ASSERT_EQ(set.value("type", ""), "targetset");
      EXPECT_EQ(set.value("_id", ""), "targetset_" + set.value("name", ""));
      EXPECT_FALSE(set.value("source", "").empty()) << "no published table named";
      const TJson& inks = set.at("inks");
      for (const auto& [id, ink] : inks.items()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ink.value("color_id", ""), id);
        EXPECT_EQ(ink.value("targetset_id", ""), set.value("_id", ""));
        const TJson& lab = ink.at("lab").at("target");
        ASSERT_EQ(lab.size(), 3u);
        EXPECT_GE(lab[0].get<double>(), 0);
        EXPECT_LE(lab[0].get<double>(), 100);
        for (int i : {1, 2}) {
          EXPECT_GE(lab[i].get<double>(), -128);
          EXPECT_LE(lab[i].get<double>(), 127);
        }
      }
      for (const char* solid : {"black", "cyan", "magenta", "yellow"})
        EXPECT_GT(L(inks.at("paper")), L(inks.at(solid))) << solid;
      for (const auto& [overprint, parts] : overprints) {
        if (!inks.contains(overprint)) continue;
        for (const std::string& part : parts) EXPECT_LT(L(inks.at(overprint)), L(inks.at(part))) << overprint;
      }
    }
  }
}

// Paper types 1 and 2 on white backing, read off the table the file names.
TEST(ShippedTargetsetsTest, ProcessStandard2007CoatedMatchesThePublishedTable) {
  const TJson set = Resource("targetsets/sheetfed/2007/PSO_Coated_v2.json").at(0);
  EXPECT_NE(set.value("source", "").find("ISO 12647-2:2004/Amd 1:2007"), std::string::npos);
  EXPECT_NE(set.value("source", "").find("paper types 1 and 2"), std::string::npos);
  EXPECT_NE(set.value("source", "").find("white backing"), std::string::npos);
  struct Aim {
    const char* ink;
    std::vector<double> lab;
    std::vector<double> tolerance;  // variation, deviation (delta E*ab)
    const char* curve;              // tone value increase curve; "" none
  };
  const Aim aims[] = {
      {"paper", {95, 0, -2}, {10, 11, 11}, ""},    {"black", {16, 0, 0}, {4, 5}, "B"},
      {"cyan", {55, -37, -50}, {4, 5}, "A"},       {"magenta", {48, 74, -3}, {4, 5}, "A"},
      {"yellow", {89, -5, 93}, {5, 5}, "A"},       {"my", {47, 68, 48}, {10, 11, 11}, ""},
      {"cy", {50, -65, 27}, {10, 11, 11}, ""},     {"cm", {24, 22, -46}, {10, 11, 11}, ""},
  };
  const TJson& inks = set.at("inks");
  EXPECT_EQ(inks.size(), std::size(aims));
  const TJson curves = Resource("design/curves/TVI_CURVES_2004.json");
  const TJson colours = Resource("documents/standard_colors.json");
  for (const Aim& aim : aims) {
    SCOPED_TRACE(aim.ink);
    const TJson& ink = inks.at(aim.ink);
    EXPECT_EQ(ink.at("lab").at("target"), TJson(aim.lab));
    EXPECT_EQ(ink.at("delta_e").at("tolerance"), TJson(aim.tolerance));
    if (*aim.curve == '\0') {
      EXPECT_FALSE(ink.contains("dotgain"));
    } else {
      EXPECT_EQ(ink.at("dotgain").at("curve"), aim.curve);
      // Every 5 % of the program's curve, the midtone included.
      const TJson& targets = ink.at("dotgain").at("targets");
      EXPECT_EQ(targets.size(), 19u);
      for (const TJson& target : targets)
        EXPECT_EQ(target.at("target"), curves.at(aim.curve).at(std::to_string(target.at("point").get<int>())));
    }
    // The standard colours a new target set copies are the same aims.
    const auto colour = std::find_if(colours.begin(), colours.end(),
                                     [&](const TJson& c) { return c.value("_id", "") == aim.ink; });
    ASSERT_NE(colour, colours.end());
    EXPECT_EQ(colour->at("lab").at("target"), TJson(aim.lab));
    EXPECT_EQ(colour->value("color_id", ""), aim.ink);
  }
}

}  // namespace
}  // namespace vel
