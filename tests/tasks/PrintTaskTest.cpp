// The report printing task with the real page renderer (Node, headless
// Chromium), the fixture report page and the development database server.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/KnownFolders.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelPrintJobPDF.h"
#include "tasks/PrintRenderer.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Runs the whole print task, from counting the pages to the merged PDF, and checks the messages,
// the pages' text and what stays in the print folder. SetUp gives each test a data folder of its
// own with the report page in it. Start begins a run on another thread, Finish waits for it and
// then lets the loop deliver its messages, and Print does both. A test must call Finish before it
// reads the messages. Several tests place an older result in the folder first, to show that a
// failed or cancelled run leaves it alone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One task of a test with the messages its owner received.
struct PrintRun {
  std::shared_ptr<TTaskControl> task;
  std::vector<TJson> messages;
};

class PrintTaskTest : public PrintWorldFixture {
 protected:
  void SetUp() override {
    PrintWorldFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    // The old value is copied before setenv, which may invalidate the pointer; TearDown needs it
    // to restore the variable.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    fs::create_directories(TKnownFolders::AppData() + "ui");
    fs::copy_file(kFixtureUi + "/print.html", TKnownFolders::AppData() + "ui/print.html");
  }
  void TearDown() override {
    // The browser path is a process-wide setting, which one test points at a missing file; the
    // empty path takes that back for later tests.
    TPrintRenderer::SetBrowser("");
    TTaskSettings::SetBodyPauses(true);
    if (oldDataHome.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    PrintWorldFixture::TearDown();
  }

  // Starts a print task for the job database on a thread of its own.
  std::unique_ptr<PrintRun> Start(const std::string& db, const std::string& jobName) {
    // Held on the heap because the message handler keeps a plain pointer to it: the address stays
    // the same when the run is returned. The caller must keep the run until its messages are
    // delivered.
    auto run = std::make_unique<PrintRun>();
    run->task = TTaskControl::Create(std::make_shared<TParallelPrintJobPDF>(), "print", loop);
    const TTaskParams params = {{"AppName", "velmora-report"}, {"DBName", db},     {"Width", 1050},
                                {"Height", 1485},              {"JobName", jobName}, {"Config", "{}"},
                                {"Template", ""},              {"Report", "Print report"}, {"Number", 0},
                                {"HostIP", ""},                {"Email", false}};
    for (const auto& [name, value] : params) run->task->SetParameter(name, value);
    run->task->OnMessage(
        [r = run.get()](TTaskControl&, const TTaskMessage& msg) { r->messages.push_back(TJson::parse(msg.Data)); });
    run->task->Run();
    return run;
  }

  // Returns nothing because ASSERT works only in void functions. After a timeout it leaves just
  // this method, not the test that called it.
  void Finish(PrintRun& run) {
    ASSERT_TRUE(run.task->WaitFor(std::chrono::minutes(5)));
    loop->RunPending();
  }

  std::vector<TJson> Print(const std::string& db, const std::string& jobName) {
    auto run = Start(db, jobName);
    Finish(*run);
    return run->messages;
  }

  // A progress message without a number counts as -1, so it shows up in the comparison and is not
  // skipped.
  static std::vector<int> Progress(const std::vector<TJson>& messages) {
    std::vector<int> progress;
    for (const TJson& m : messages)
      if (m.value("status", "") == "progress") progress.push_back(m.value("progress", -1));
    return progress;
  }

  // A result of an earlier version's runs, which no run reads or replaces.
  std::string Merged() const { return TKnownFolders::AppData() + "printout/merged.pdf"; }

  // The page count comes first, as reading single pages makes sense only if they exist. Each
  // page's text is then read by its position, which proves the order, and the job's name in it
  // proves that no other job's page slipped in.
  void ExpectPages(const std::string& file, const std::string& jobName, int pages) {
    ASSERT_EQ(PdfPageCount(file), pages);
    for (int n = 1; n <= pages; ++n) {
      const std::string text = PdfText(file, n);
      EXPECT_NE(text.find("Page " + std::to_string(n) + " of " + std::to_string(pages) + " " + jobName),
                std::string::npos)
          << "page " << n << ": " << text;
    }
  }

  // Only the given results stay in the print folder: no run leaves its
  // pages.
  void ExpectOnlyLeft(std::vector<std::string> paths) {
    // A folder is listed in no fixed order, so both lists are sorted before they are compared. The
    // print folder must exist, or the iterator throws.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TKnownFolders::AppData() + "printout"))
      names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(names, paths);
  }

  TempFolder dataHome;
  std::string oldDataHome;
  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
};

TEST_F(PrintTaskTest, RendersEveryPageAndMergesThemInOrder) {
  const std::string db = NewJob("Job Alpha", 3);
  const auto messages = Print(db, "Job Alpha");
  // The first value fits one step of pages plus one, 100/4 = 25, once the count is known. After
  // that comes the rounded share of finished pages: 1/3 gives 33, 2/3 gives 67 and 3/3 gives 100.
  EXPECT_EQ(Progress(messages), (std::vector<int>{25, 33, 67, 100}));
  const TJson last = LastMessage(messages);
  EXPECT_EQ(last.value("status", ""), "done");
  EXPECT_FALSE(last.value("error", true));
  const std::string pdf = last.value("pdf", "");
  EXPECT_EQ(fs::path(pdf).parent_path(), fs::path(TKnownFolders::AppData() + "printout"));
  // Four progress messages and the final "done".
  EXPECT_EQ(messages.size(), 5u);
  ExpectPages(pdf, "Job Alpha", 3);
  ExpectOnlyLeft({pdf});
}

TEST_F(PrintTaskTest, AReportWithoutPagesEndsWithAnErrorAndNeverTheOlderResult) {
  fs::create_directories(TKnownFolders::AppData() + "printout");
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the task starts.
  std::ofstream(Merged()) << "old";
  const std::string db = NewJob("Job Alpha", 0);
  const auto messages = Print(db, "Job Alpha");
  const TJson last = LastMessage(messages);
  EXPECT_TRUE(last.value("error", false)) << last;
  EXPECT_EQ(last.value("status", ""), "The report has no pages");
  // Without a result the message must not name a file, or the owner could open an older report as
  // the new one.
  EXPECT_FALSE(last.contains("pdf"));
  EXPECT_EQ(ReadFile(Merged()), "old");
  ExpectOnlyLeft({Merged()});
}

TEST_F(PrintTaskTest, AnErrorAnswerEndsTheTaskWithThatText) {
  fs::create_directories(TKnownFolders::AppData() + "printout");
  std::ofstream(Merged()) << "old";
  const std::string db = NewJob("Job Alpha", 3, {{"error", "No sheets measured"}});
  const auto messages = Print(db, "Job Alpha");
  // The error arrives in answer to the page count, before any progress is reported.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].value("status", ""), "No sheets measured");
  EXPECT_TRUE(messages[0].value("error", false));
  EXPECT_EQ(ReadFile(Merged()), "old");
  ExpectOnlyLeft({Merged()});
}

TEST_F(PrintTaskTest, CancelledBetweenPagesKeepsThePreviousResult) {
  fs::create_directories(TKnownFolders::AppData() + "printout");
  std::ofstream(Merged()) << "old";
  // Page 1 is being rendered when the test cancels, and gets ready after.
  const std::string db = NewJob("Job Alpha", 3, {{"hold_page", 1}});
  auto run = Start(db, "Job Alpha");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The report page writes the "holding" document once it waits, so the test knows that rendering
  // is under way. The deadline stops the wait if that never happens.
  while (!client->IsDocumentAvailable(db, "holding") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(client->IsDocumentAvailable(db, "holding"));
  // The signal must come before the "release" document. The other way round, page 1 could finish
  // and page 2 begin before the task sees the cancellation.
  run->task->CancellationToken().Signal();
  Put(db, {{"_id", "release"}});
  Finish(*run);
  // Page 1 is still finished and counted as 33; the task stops before the next page, so 67 and 100
  // never come.
  EXPECT_EQ(Progress(run->messages), (std::vector<int>{25, 33}));
  EXPECT_EQ(LastMessage(run->messages).value("status", ""), "cancelled");
  EXPECT_EQ(run->messages.size(), 3u);
  EXPECT_EQ(ReadFile(Merged()), "old");
  ExpectOnlyLeft({Merged()});
}

TEST_F(PrintTaskTest, TasksAtOnceEachMergeTheirOwnPages) {
  const std::string alpha = NewJob("Job Alpha", 3);
  const std::string beta = NewJob("Job Beta", 2);
  auto first = Start(alpha, "Job Alpha");
  auto second = Start(beta, "Job Beta");
  // Both tasks share one loop, so this call may also deliver messages of the second run. They
  // still go to the right vector, as each handler holds its own run.
  Finish(*first);
  Finish(*second);
  EXPECT_EQ(Progress(first->messages), (std::vector<int>{25, 33, 67, 100}));
  // With two pages the first step is 100/3, rounded to 33, and the pages then give 50 and 100.
  EXPECT_EQ(Progress(second->messages), (std::vector<int>{33, 50, 100}));
  EXPECT_EQ(LastMessage(first->messages).value("status", ""), "done");
  EXPECT_EQ(LastMessage(second->messages).value("status", ""), "done");
  // Each run's result is its own whole report, whichever finished first.
  const std::string alphaPdf = LastMessage(first->messages).value("pdf", "");
  const std::string betaPdf = LastMessage(second->messages).value("pdf", "");
  // Two results under one name would let the later run replace the earlier one's report.
  EXPECT_NE(alphaPdf, betaPdf);
  ExpectPages(alphaPdf, "Job Alpha", 3);
  ExpectPages(betaPdf, "Job Beta", 2);
  ExpectOnlyLeft({alphaPdf, betaPdf});
}

TEST_F(PrintTaskTest, WithoutTheBrowserThePrintComponentsAreMissing) {
  TPrintRenderer::SetBrowser(dataHome / "no-such-chromium");
  const std::string db = NewJob("Job Alpha", 3);
  const auto messages = Print(db, "Job Alpha");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].value("status", ""), "Missing print components. Please reinstall the application.");
  EXPECT_TRUE(messages[0].value("error", false));
  // The missing browser is noticed before the print folder is created, so the failed run leaves
  // nothing on disk.
  EXPECT_FALSE(fs::exists(TKnownFolders::AppData() + "printout"));
}

}  // namespace
}  // namespace vel::test
