// The save-content task: line ends, the text from the database server, extra
// files, waiting for the target, and a write that fails.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tasks/ParallelSaveContentToFile.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Checks the save task by comparing the bytes on disk, the task's messages and its console lines
// with what each test expects. A test hands its parameters to Save, which runs a new task object,
// reads status and error from the single message that comes back, and lets ExpectFolderHolds
// confirm which files remain. ReadFile opens files in binary mode so that "\r\n" and "\n" stay
// distinguishable on every platform. The console log hook and the body pauses are static settings
// of the task classes, so the fixture changes them in SetUp and must put them back in TearDown.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class SaveContentTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    // The hook is static but captures this fixture, so TearDown has to clear it; a later save
    // would otherwise write into a vector that no longer exists.
    TParallelSaveContentToFile::SetConsoleLog([this](const std::string& line) { console.push_back(line); });
  }
  void TearDown() override {
    TParallelSaveContentToFile::SetConsoleLog(nullptr);
    TTaskSettings::SetBodyPauses(true);
    TaskServerFixture::TearDown();
  }

  std::vector<TJson> Save(TTaskParams params) {
    return RunTask(std::make_shared<TParallelSaveContentToFile>("the export"), params);
  }

  // Only the listed files are in the folder: no temporary file stays.
  void ExpectFolderHolds(std::vector<std::string> names) {
    // Directory iteration has no fixed order, so both lists are sorted first. Files in subfolders
    // count with their relative path, bare folders do not, and an empty list demands that no file
    // is there at all.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), folder.Path()).string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }

  TempFolder folder;
  std::vector<std::string> console;
};

TEST_F(SaveContentTest, WritesTheTextToEveryFile) {
  // An attachment as the text the server answers for the URL.
  const std::string db = NewDatabase();
  Put(db, {{"_id", "export"}});
  const std::string attachment = folder.Write("source/export.txt", "line 1\nline 2\r\n");
  client->SaveAttachment(db, "export", client->GetDocumentRevision(db, "export"), attachment, "export.txt");
  fs::remove_all(folder / "source");

  // The members of extra go in beside FilePath, and expected is compared with every name in files,
  // so extra files must hold the same bytes as the main one.
  struct Case {
    const char* name;
    TTaskParams extra;
    std::string oldTarget;  // written first when not empty
    std::vector<std::string> files;
    std::string expected;
  };
  // In the first row the lone "\n" becomes "\r\n", while an existing "\r\n" and a lone "\r" stay
  // as they are. With NewLineChar "|" each bar becomes a line end and the "\r\n" already there is
  // not doubled. In the URL row the fetched text wins over FileContents.
  const std::vector<Case> cases = {
      {"line ends", {{"FileContents", "a\r\nb\nc\rd Grüße\n"}}, "", {"out.txt"}, "a\r\nb\r\nc\rd Grüße\r\n"},
      {"new line text", {{"FileContents", "a|b\r\nc||"}, {"NewLineChar", "|"}}, "", {"out.txt"},
       "a\r\nb\r\nc\r\n\r\n"},
      {"no text", {}, "old", {"out.txt"}, ""},
      {"URL", {{"FileContents", "replaced"}, {"URL", db + "/export/export.txt"}}, "", {"out.txt"},
       "line 1\r\nline 2\r\n"},
      {"extra files",
       {{"FileContents", "x\ny"}, {"ExtraFilePath", folder / "extra1.txt"}, {"ExtraFilePath2", folder / "extra2.txt"}},
       "",
       {"out.txt", "extra1.txt", "extra2.txt"},
       "x\r\ny"},
      {"target that stays", {{"FileContents", "new"}, {"WaitForFileDeleted", true}}, "old", {"out.txt"}, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the row before would fail ExpectFolderHolds.
    for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
    if (!c.oldTarget.empty()) folder.Write("out.txt", c.oldTarget);
    TTaskParams params = c.extra;
    params.emplace_back("FilePath", folder / "out.txt");
    const auto messages = Save(params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value("status", ""), "done");
    // The default of true makes a message without an error member fail the check.
    EXPECT_FALSE(messages[0].value("error", true));
    for (const std::string& file : c.files) EXPECT_EQ(ReadFile(folder / file), c.expected) << file;
    ExpectFolderHolds(c.files);
  }
  EXPECT_TRUE(console.empty());
}

TEST_F(SaveContentTest, ParametersThatNameNoFileOrLeaveTheServerAreInvalid) {
  const std::string db = NewDatabase();
  struct Case {
    const char* name;
    TTaskParams params;
    std::string status;
  };
  // The escaped row spells ".." as "%2E%2e", in mixed case, so a check of the raw text alone would
  // let it pass. The last row ends with the text of the conversion error instead of the general
  // status.
  const std::vector<Case> cases = {
      {"no file", {{"FileContents", "x"}}, "parameters-invalid"},
      {"empty file", {{"FilePath", ""}}, "parameters-invalid"},
      {"URL of another server", {{"FilePath", folder / "out.txt"}, {"URL", "http://example.org/x"}}, "parameters-invalid"},
      {"URL without scheme", {{"FilePath", folder / "out.txt"}, {"URL", "//example.org/x"}}, "parameters-invalid"},
      {"URL above the root", {{"FilePath", folder / "out.txt"}, {"URL", db + "/../_users"}}, "parameters-invalid"},
      {"URL above the root, escaped", {{"FilePath", folder / "out.txt"}, {"URL", db + "/%2E%2e/x"}}, "parameters-invalid"},
      {"MaxTries not a number", {{"FilePath", folder / "out.txt"}, {"MaxTries", "many"}},
       "TOmniValue cannot be converted to int64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Save(c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value("status", ""), c.status);
    EXPECT_TRUE(messages[0].value("error", false));
    ExpectFolderHolds({});
  }
}

TEST_F(SaveContentTest, AFailedRequestEndsWithItsMessage) {
  const std::string db = NewDatabase();
  // The database exists and the document does not, so the parameters are valid and it is the
  // request that fails.
  const auto messages = Save({{"FilePath", folder / "out.txt"}, {"URL", db + "/missing"}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].value("error", false));
  EXPECT_FALSE(messages[0].value("status", "").empty());
  ExpectFolderHolds({});
}

TEST_F(SaveContentTest, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
  folder.Write("out.txt", "old bytes");
  const std::string missingFolder = folder / "no-such-folder/extra.txt";
  const auto messages = Save({{"FilePath", folder / "out.txt"}, {"FileContents", "new"}, {"ExtraFilePath", missingFolder}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].value("status", ""), "Cannot create file for at " + folder / "out.txt" + ". Access is denied");
  EXPECT_TRUE(messages[0].value("error", false));
  // This target could have been written; its old bytes show that one failing target keeps the
  // others from being replaced.
  EXPECT_EQ(ReadFile(folder / "out.txt"), "old bytes");
  EXPECT_EQ(console, std::vector<std::string>{"Problem saving file the export"});
  ExpectFolderHolds({"out.txt"});
}

}  // namespace
}  // namespace vel::test
