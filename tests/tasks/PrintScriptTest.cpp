// The page renderer script tools/print/print.js with the fixture report page
// and the development database server.
#include <filesystem>
#include <unistd.h>
#include <sys/wait.h>

#include "common/ToolFiles.h"
#include "tests/common/TempFolder.h"
#include "tests/couch/ScriptedHttpServer.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Runs the page renderer script under Node as a child process and checks its output text, its exit
// status and the files in its working folder. Page 0 asks for the page count and a higher number
// for that page as a PDF. A success answer starts with an underscore, which is how a caller tells
// it from an error text. Run supplies the usual arguments and the account; the template name also
// serves to start probes that try to reach an address from inside the page.
struct ScriptAnswer {
  std::string output;
  int exitCode = -1;
};

class PrintScriptTest : public PrintWorldFixture {
 protected:
  // An empty password stands for the server's right one, so only the test of a wrong account
  // passes its own.
  ScriptAnswer Run(const std::string& db, int page, const std::string& templateName = "_none",
                   const std::string& password = "") {
    const std::string script = FindToolFile("print/print.js");
    EXPECT_FALSE(script.empty());
    const auto& server = TestDbServer::Shared();
    ChildCommand command;
    command.argv = {"node", script, "velmora-report", db, std::to_string(page), "1050", "1485",
                    "print-report", templateName, "127.0.0.1", "0"};
    // The script writes its pages here, which lets the tests see exactly what a run left behind.
    command.workingFolder = work.Path();
    command.environment = {{"VELMORA_PRINT_USER", server.User()},
                           {"VELMORA_PRINT_PASSWORD", password.empty() ? server.Password() : password},
                           {"VELMORA_DB_URL", server.Url()},
                           {"VELMORA_UI", kFixtureUi}};
    const ChildResult result = RunAndCapture(command, std::chrono::minutes(3));
    EXPECT_TRUE(result.started) << result.error;
    // The exit code has a meaning only if the process ended by itself. After a signal the answer
    // is -1, which equals neither of the expected codes 0 and 1.
    return {result.output, WIFEXITED(result.exitStatus) ? WEXITSTATUS(result.exitStatus) : -1};
  }

  TempFolder work;
};

TEST_F(PrintScriptTest, PageZeroAnswersThePageCountReadWithTheAccount) {
  const std::string db = NewJob("Job Alpha", 3);
  const ScriptAnswer answer = Run(db, 0);
  EXPECT_EQ(answer.output, "_3\n");
  EXPECT_EQ(answer.exitCode, 0);
  EXPECT_TRUE(fs::is_empty(work.Path()));
}

TEST_F(PrintScriptTest, PageNWritesOnlyThatPage) {
  const std::string db = NewJob("Job Alpha", 3);
  const ScriptAnswer answer = Run(db, 2);
  EXPECT_EQ(answer.output, "_\n");
  EXPECT_EQ(answer.exitCode, 0);
  const std::string file = work / "printout_2.pdf";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(PdfPageCount(file), 1);
  const std::string text = PdfText(file);
  EXPECT_NE(text.find("Page 2 of 3 Job Alpha"), std::string::npos) << text;
  // The job has three pages, so the absence of the neighbours shows that the file holds page 2 and
  // not just some page.
  EXPECT_EQ(text.find("Page 1 of 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 3 of 3"), std::string::npos) << text;
}

TEST_F(PrintScriptTest, FailuresAnswerTheirTextWithExitStatusOne) {
  struct Case {
    const char* name;
    TJson status;
    std::string password;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"page error", {{"error", "No sheets measured"}}, "", "No sheets measured\n"},
      // An error text must never read as a success answer.
      {"page error like an answer", {{"error", "_3"}}, "", "Error _3\n"},
      {"wrong account", TJson::object(), "not-the-password", "HTTP 401 for " + TestDbServer::Shared().Url() + "_session\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = NewJob("Job Alpha", 3, c.status);
    // Both kinds of run are tried, the page count and a single page, since each must report the
    // failure in the same way.
    for (const int page : {0, 1}) {
      const ScriptAnswer answer = Run(db, page, "_none", c.password);
      EXPECT_EQ(answer.output, c.expected);
      EXPECT_EQ(answer.exitCode, 1);
    }
    EXPECT_TRUE(fs::is_empty(work.Path()));
  }
}

TEST_F(PrintScriptTest, RequestsToOtherServersAreBlocked) {
  // A reply is ready, so a request that got through would be answered and recorded, not lost in a
  // failed connection.
  ScriptedHttpServer other({ScriptedReply::Http(200, "{}")});
  const std::string db = NewJob("Job Alpha", 3);
  // The same probe reaches the database server, so the other one's silence is
  // the block, not a broken probe.
  const ScriptAnswer reached = Run(db, 0, "probe:" + TestDbServer::Shared().Url());
  EXPECT_EQ(reached.output, "reached\n");
  const ScriptAnswer blocked = Run(db, 0, "probe:" + other.Url());
  EXPECT_EQ(blocked.output, "blocked\n");
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(PrintScriptTest, WebSocketsAndFilesOutsideThePagesAreBlocked) {
  const std::string db = NewJob("Job Alpha", 3);
  ScriptedHttpServer other({ScriptedReply::Http(200, "{}")});
  const std::string wsUrl = "ws://127.0.0.1:" + other.Url().substr(other.Url().rfind(':') + 1);
  EXPECT_EQ(Run(db, 0, "ws:" + wsUrl).output, "blocked\n");
  EXPECT_TRUE(other.Requests().empty());
  // A page of the pages folder is read, a file elsewhere is not.
  EXPECT_EQ(Run(db, 0, "file:file://" + kFixtureUi + "/print.html").output, "reached\n");
  // Placed beside the working folder, not in it; the process id keeps test runs at the same time
  // from sharing the file.
  const std::string secret = work.Write("../secret-" + std::to_string(::getpid()) + ".txt", "s3cret");
  // Resolves the "..", so the probe names the file by its direct path. The climbing form is tried
  // separately below.
  const std::string outside = fs::weakly_canonical(secret).string();
  EXPECT_EQ(Run(db, 0, "file:file://" + outside).output, "blocked\n");
  // This path begins with the pages folder and then climbs out of it, so comparing only the
  // beginning of the text would let it through.
  EXPECT_EQ(Run(db, 0, "file:file://" + kFixtureUi + "/../../../../common/ToolFilesTest.cpp").output, "blocked\n");
  // The file lies outside the temporary folder and has to be removed by hand.
  fs::remove(outside);
}

TEST_F(PrintScriptTest, AMissingReportPageIsAnError) {
  const std::string db = NewJob("Job Alpha", 3);
  const std::string script = FindToolFile("print/print.js");
  // Built here because Run fixes the pages folder to the fixture's, while this test needs one
  // without a page.
  ChildCommand command;
  command.argv = {"node", script, "velmora-report", db, "0", "1050", "1485", "print-report", "_none",
                  "127.0.0.1", "0"};
  command.workingFolder = work.Path();
  command.environment = {{"VELMORA_UI", work / "ui"}, {"VELMORA_DB_URL", TestDbServer::Shared().Url()}};
  const ChildResult result = RunAndCapture(command, std::chrono::minutes(3));
  // The slash binds tighter than the plus signs, so the path is joined first and then put into the
  // sentence.
  EXPECT_EQ(result.output, "The report page " + work / "ui/print.html" + " was not found\n");
  EXPECT_EQ(WEXITSTATUS(result.exitStatus), 1);
}

}  // namespace
}  // namespace vel::test
