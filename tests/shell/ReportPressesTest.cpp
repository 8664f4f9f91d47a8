// Press, auto-match and alias commands against the dev server: ids made
// from names, the defaults filled in, the families reloaded, and alias
// documents saved without their revision.
#include <gtest/gtest.h>

#include "tests/shell/ReportSettingsFixture.h"

namespace vel::test {
namespace {

class ReportPressesTest : public ReportSettingsFixture {};

TEST_F(ReportPressesTest, PressWithoutIdIsStoredByNameWithItsKeysAndReloaded) {
  Start();
  const TJson press = {{"name", "P1"}, {"number_of_units", 2}, {"ink_keys", {{"count", 3}}}};
  EXPECT_EQ(Value("SavePress", {WriteJson(press), "old name"}), "P1");
  const TJson stored = Central("press_P1");
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["type"], "press");
  EXPECT_EQ(stored["inkkeys"].size(), 2u) << stored["inkkeys"].dump();
  ASSERT_TRUE(RunUntilBroadcast("loaded:presses"));
  EXPECT_EQ(service->DataStore().pressesDocs["P1"]["_id"], "press_P1");

  // Saved again with its revision: an update of the same document.
  EXPECT_EQ(Value("SavePress", {WriteJson(stored), ""}), "P1");
  EXPECT_EQ(Central("press_P1")["_rev"].get<std::string>().substr(0, 2), "2-");
}

TEST_F(ReportPressesTest, AutoMatchGetsItsDefaultsThroughTheUpdateHandler) {
  Start();
  EXPECT_EQ(Value("SaveAutoMatch", {R"({"name": "Folder A", "press": "press_P1"})"}), "Folder A");
  const TJson stored = Central("automatch_Folder A");
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["press"], "press_P1");
  EXPECT_EQ(stored["raster"]["Quarter"], 25);
  EXPECT_EQ(stored["grays"]["Quarter"], TJson::array({25, 19, 19}));
  ASSERT_TRUE(RunUntilBroadcast("loaded:automatch"));
  EXPECT_TRUE(service->DataStore().autoMatchDocs.contains("Folder A"));

  EXPECT_EQ(Value("SaveAutoMatch", {"not json"}), "");
  EXPECT_EQ(LastError()["title"], "Problem saving automatch");
}

TEST_F(ReportPressesTest, AliasDocumentsSaveWithoutRevisionAndReadBack) {
  Start();
  // Start-up made "aliases" and "aliases_ext"; nobody made the third.
  EXPECT_EQ(Value("GetTargetsetAliasDoc"), "{}");
  struct Case {
    const char* save;
    const char* get;
    const char* id;
  };
  for (const Case& c : {Case{"SaveAliasDoc", "GetAliasDoc", "aliases"},
                        Case{"SaveAliasExtDoc", "GetAliasExtDoc", "aliases_ext"},
                        Case{"SaveTargetsetAliasDoc", "GetTargetsetAliasDoc", "targetset_aliases"}}) {
    for (const char* value : {"Cyan", "Process Cyan"}) {
      const TJson answer = TJson::parse(Value(c.save, {WriteJson(TJson{{"cyan", value}})}).get<std::string>());
      EXPECT_EQ(answer["_id"], c.id);
      EXPECT_EQ(answer["cyan"], value);
      EXPECT_EQ(answer["_rev"], Central(c.id)["_rev"]) << c.save << " " << value;
    }
    const TJson read = TJson::parse(Value(c.get).get<std::string>());
    EXPECT_EQ(read["cyan"], "Process Cyan") << c.get;
  }
  // A stale revision is a conflict, reported; the answer stays "{}".
  EXPECT_EQ(Value("SaveAliasDoc", {R"({"_rev": "1-0000", "cyan": "x"})"}), "{}");
  EXPECT_EQ(LastError()["title"], "Error saving aliases");
  EXPECT_EQ(Central("aliases")["cyan"], "Process Cyan");
}

}  // namespace
}  // namespace vel::test
