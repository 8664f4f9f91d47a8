// First-run installation of the preinstalled target sets: which files a
// printing standard's code selects in the documents folder, the progress it
// reports, files whose target set exists already, and documents that cannot
// be saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/KnownFolders.h"
#include "tasks/ParallelSetupTargetsets.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel {
namespace {

using namespace test;

// A preinstalled file: one target set and one ink target (with the revision
// of the installation it was exported from).
std::string StandardFile(const std::string& name) {
  const std::string id = "targetset_" + name;
  TJson ink = InktargetFixture("inktarget_" + id + "_black", id, "black", {16, 0, 0});
  ink["_rev"] = "3-0123456789abcdef";
  return TJson::array({TargetsetFixture(id, name), ink}).dump();
}

class SetupTargetsetsTest : public TargetsetWorld {
 protected:
  static void SetUpTestSuite() {
    // GLib reads the configuration folder once per process; the documents
    // folder named in its user-dirs file is read again on every look-up.
    config = new TempFolder();
    ::setenv("XDG_CONFIG_HOME", config->Path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete config;
    config = nullptr;
  }

  void SetUp() override {
    TargetsetWorld::SetUp();
    config->Write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + (temp / "Documents") + "\"\n");
  }

  // Writes a file into the preinstalled folder of a press kind and year.
  std::string WriteStandard(const std::string& pressAndYear, const std::string& fileName, const std::string& text) {
    return temp.Write("Documents/ZQ/Import/targetset/PSO/" + pressAndYear + "/" + fileName, text);
  }

  std::vector<TJson> Setup(const TJson& codes) {
    return RunTask(std::make_shared<TParallelSetupTargetsets>(), {{"Codes", codes.dump()}});
  }

  static TempFolder* config;
};

TempFolder* SetupTargetsetsTest::config = nullptr;

TEST_F(SetupTargetsetsTest, DocumentsFolderComesFromTheUserDirs) {
  EXPECT_EQ(TKnownFolders::Documents(), temp / "Documents");
}

TEST_F(SetupTargetsetsTest, CodeSelectsTheFilesOfItsStandard) {
  // The 2013 folder holds a file of the 2013 standard and one of the older
  // PSO kind; only the standard's own prefix counts, and folders never.
  WriteStandard("sheetfed/2013", "ISO 12647-2 -2013 sheetfed.json", StandardFile("Sheet 2013"));
  WriteStandard("sheetfed/2013", "PSO_sheetfed.json", StandardFile("Sheet PSO"));
  WriteStandard("webfed/2007", "PSO_webfed.json", StandardFile("Web 2007"));
  WriteStandard("webfed/2007", "ISO 12647-2 -2013 webfed.json", StandardFile("Web 2013"));
  std::filesystem::create_directories(temp / "Documents/ZQ/Import/targetset/PSO/webfed/2007/PSO_folder.json");
  WriteStandard("offset/2013", "ISO 12647-2 -2013 offset.json", StandardFile("Offset 2013"));

  struct Case {
    std::string code;
    std::vector<std::string> stored;  // target-set names
  } cases[] = {
      {"sheetfed\\2013", {"Sheet 2013"}},
      {"webfed\\\\2007", {"Web 2007"}},
      {"sheetfed/2013", {}},
      {"offset\\2013", {}},
      {"sheetfed\\\\\\2013", {}},
      {"Sheetfed\\2013", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    client->DeleteDatabase(kTargetsetsDB);
    InstallObjectDatabaseDesigns(*client);

    const auto messages = Setup(TJson::array({c.code}));

    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(LastMessage(messages)["status"], "done") << LastMessage(messages).dump();
    EXPECT_EQ(LastMessage(messages)["error"], false);
    std::vector<std::string> names;
    std::size_t inktargets = 0;
    for (const auto& [id, doc] : Documents(kTargetsetsDB)) {
      if (doc["type"] == "targetset") names.push_back(doc["name"]);
      if (doc["type"] == "inktarget") ++inktargets;
    }
    EXPECT_EQ(names, c.stored);
    EXPECT_EQ(inktargets, c.stored.size());
    EXPECT_TRUE(Documents(kCentral).empty());
  }
}

TEST_F(SetupTargetsetsTest, ProgressCountsEveryFileAlsoOnesAlreadyInstalled) {
  // The first file's target set is installed under another id, the second's
  // only in the central database of an older installation.
  WriteStandard("sheetfed/2013", "ISO 12647-2 -2013 a.json", StandardFile("A"));
  WriteStandard("sheetfed/2013", "ISO 12647-2 -2013 b.json", StandardFile("B"));
  // Files written on other systems may begin with a byte-order mark.
  WriteStandard("sheetfed/2013", "ISO 12647-2 -2013 c.json", "\xEF\xBB\xBF" + StandardFile("C"));
  Put(kTargetsetsDB, TargetsetFixture("targetset_A_old", "A"));
  Put(kCentral, TargetsetFixture("targetset_B_old", "B"));

  const auto messages = Setup(TJson::array({"sheetfed\\2013"}));

  EXPECT_EQ(Statuses(messages), (std::vector<std::string>{"progress", "progress", "progress", "done"}));
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0]["progress"], 33);
  EXPECT_EQ(messages[1]["progress"], 67);
  EXPECT_EQ(messages[2]["progress"], 100);
  EXPECT_EQ(messages[3]["error"], false);
  const auto docs = Documents(kTargetsetsDB);
  EXPECT_FALSE(docs.count("targetset_A"));
  EXPECT_FALSE(docs.count("inktarget_targetset_A_black"));
  EXPECT_FALSE(docs.count("targetset_B"));
  ASSERT_TRUE(docs.count("inktarget_targetset_C_black"));
  EXPECT_EQ(docs.at("targetset_C")["name"], "C");
  EXPECT_EQ(docs.at("inktarget_targetset_C_black")["lab"]["target"], TJson::array({16, 0, 0}));
}

TEST_F(SetupTargetsetsTest, TwoFilesReportHalfThenAllAndASecondRunStoresNothing) {
  WriteStandard("webfed/2007", "PSO_1.json", StandardFile("One"));
  WriteStandard("webfed/2007", "PSO_2.json", StandardFile("Two"));

  const auto first = Setup(TJson::array({"webfed\\2007", "sheetfed\\2013"}));

  EXPECT_EQ(Statuses(first), (std::vector<std::string>{"progress", "progress", "done"}));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0]["progress"], 50);
  EXPECT_EQ(first[1]["progress"], 100);
  const auto installed = Documents(kTargetsetsDB);
  EXPECT_EQ(installed.size(), 4u);

  const auto second = Setup(TJson::array({"webfed\\2007"}));

  EXPECT_EQ(LastMessage(second)["status"], "done");
  EXPECT_EQ(LastMessage(second)["error"], false);
  EXPECT_EQ(Documents(kTargetsetsDB), installed);  // same documents, same revisions
}

TEST_F(SetupTargetsetsTest, FailuresEndInAnError) {
  struct Case {
    const char* name;
    std::string fileText;  // the one file of "sheetfed\2013"; none when empty
    TTaskParams params;
    std::string status;  // the beginning of the error
  } cases[] = {
      {"no codes", "", {}, "parameters-invalid"},
      {"codes not JSON", "", {{"Codes", "sheetfed"}}, "[json.exception.parse_error"},
      {"file not JSON", "[{\"type\": ", {{"Codes", R"(["sheetfed\\2013"])"}},
       "Invalid targetset file " + temp / "Documents/ZQ/Import/targetset/PSO/sheetfed/2013/ISO 12647-2 -2013 x.json"},
      {"file neither a document nor a list", "\"ISO\"", {{"Codes", R"(["sheetfed\\2013"])"}},
       "Invalid targetset file " + temp / "Documents/ZQ/Import/targetset/PSO/sheetfed/2013/ISO 12647-2 -2013 x.json" +
           ": it holds neither a target set nor a list of target sets and ink targets"},
      {"number out of range", "[{\"type\": \"targetset\", \"tvi\": 1e400}]", {{"Codes", R"(["sheetfed\\2013"])"}},
       "Invalid targetset file " + temp / "Documents/ZQ/Import/targetset/PSO/sheetfed/2013/ISO 12647-2 -2013 x.json"},
      // The ink target's id is taken by the target set: saved once, refused
      // once, at each of the two passes.
      {"a document cannot be saved",
       R"([{"_id": "ts_x", "type": "targetset", "name": "X"}, {"_id": "ts_x", "type": "inktarget"}])",
       {{"Codes", R"(["sheetfed\\2013"])"}},
       "Targetset documents could not be saved from: ISO 12647-2 -2013 x.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(temp / "Documents");
    if (!c.fileText.empty()) WriteStandard("sheetfed/2013", "ISO 12647-2 -2013 x.json", c.fileText);

    const auto messages = RunTask(std::make_shared<TParallelSetupTargetsets>(), c.params);

    ASSERT_FALSE(messages.empty());
    const TJson last = LastMessage(messages);
    EXPECT_EQ(last["error"], true);
    const std::string status = last["status"];
    EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
    for (const auto& message : messages) EXPECT_NE(message["status"], "done");
  }
}

}  // namespace
}  // namespace vel
