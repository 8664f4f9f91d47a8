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

// A "/" in a name is part of the id for presses and auto-match settings
// alike: two settings that differ after the "/" are two documents, and each
// is saved again as an update.
TEST_F(ReportPressesTest, NamesWithASlashKeepTheWholeNameInTheirId) {
  Start();
  struct Case {
    const char* native;
    const char* name;
    const char* id;
  };
  const Case cases[] = {{"SavePress", "Line 2/front", "press_Line 2/front"},
                        {"SaveAutoMatch", "Line 2/front", "automatch_Line 2/front"},
                        {"SaveAutoMatch", "Line 2/back", "automatch_Line 2/back"}};
  // First saved as new documents, then saved again as the page sends them
  // back: the stored document.
  for (const char* revision : {"1-", "2-"}) {
    for (const Case& c : cases) {
      TJson doc = Central(c.id);
      if (!doc.is_object()) doc = {{"name", c.name}, {"press", "press_P1"}};
      const bool press = std::string(c.native) == "SavePress";
      const TJson args = press ? TJson::array({WriteJson(doc), ""}) : TJson::array({WriteJson(doc)});
      EXPECT_EQ(Value(c.native, args), c.name) << c.native << " " << c.name << " " << LastError().dump();
      const TJson stored = Central(c.id);
      ASSERT_TRUE(stored.is_object()) << c.id;
      EXPECT_EQ(stored["name"], c.name);
      EXPECT_EQ(stored["_rev"].get<std::string>().substr(0, 2), revision) << c.id;
    }
  }
  EXPECT_FALSE(Central("automatch_Line 2").is_object());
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
