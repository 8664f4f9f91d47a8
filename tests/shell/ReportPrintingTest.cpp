// Report printing of the command service with the real print task: Node and
// headless Chromium render a small report page that follows the renderer's
// page contract (a job of two pages), the development database server holds
// the job, a scripted save dialog answers, and a real IPP printer prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>

#include "common/KnownFolders.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "shell/service/ReportPrinting.h"
#include "tests/shell/ReportServerFixture.h"
#include "tests/shell/TestPrinter.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// A printing service on a job, with every effect on the desktop recorded.
class ReportPrintingTest : public PrintWorldFixture {
 protected:
  void SetUp() override {
    PrintWorldFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    fs::create_directories(TKnownFolders::AppData() + "ui");
    fs::copy_file(kFixtureUi + "/print.html", TKnownFolders::AppData() + "ui/print.html");
    config.template_production_report = "<job>_<production_report>";
    config.pdf_output_path = output.Path();
    printing = std::make_unique<TReportPrinting>(Host(), task);
  }
  void TearDown() override {
    printing.reset();
    if (task) task->Terminate(std::chrono::seconds(30));
    TTaskSettings::SetBodyPauses(true);
    if (oldDataHome.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    PrintWorldFixture::TearDown();
  }

  TReportPrintingHost Host() {
    TReportPrintingHost host;
    host.jobDatabase = [this] { return jobDB; };
    host.jobName = [] { return std::string("Job Alpha"); };
    host.config = [this] { return config; };
    host.remoteHost = [] { return std::string(); };
    host.translate = [](const std::string& english) { return english == "PDF" ? "PDF-Dokument" : ""; };
    host.reportFileName = [](long long number) {
      return number > 0 ? "Job Alpha_Sheet " + std::to_string(number) : std::string("Job Alpha_Production");
    };
    host.broadcast = [this](const std::string& id) { broadcasts.push_back(id); };
    host.raiseError = [this](const std::string& title, const std::string& content) {
      errors.push_back(title + ": " + content);
    };
    host.fileDialogs = [this]() -> IFileDialogs* { return &dialogs; };
    host.revealFile = [this](const std::string& path) { revealed.push_back(path); };
    host.openWithDefault = [this](const std::string& path) { opened.push_back(path); };
    host.mainLoop = loop;
    return host;
  }

  static std::string Payload(const std::string& paperSize, int number = 0) {
    return TJson({{"paper_size", paperSize}, {"number", number}, {"report", number > 0 ? "Sheet report" : "Print report"},
                  {"template", ""}, {"send_email", false}, {"email_to", ""}})
        .dump();
  }

  bool Has(const std::string& id) const { return std::find(broadcasts.begin(), broadcasts.end(), id) != broadcasts.end(); }

  // Handles what reaches the main loop until done() holds; false when the
  // limit passed first. done() is checked at least ten times a second.
  bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop->WaitAndRun(std::chrono::milliseconds(100));
    }
    return true;
  }

  // Handles the task's messages until it has ended and nothing is left.
  void FinishTask() {
    ASSERT_TRUE(task);
    ASSERT_TRUE(Await([this] { return task->WaitFor(std::chrono::milliseconds(0)); }, std::chrono::minutes(5)));
    loop->RunPending();
  }

  // The progress announced, each step once (the task's "done" repeats its
  // last progress).
  std::vector<std::string> Progress() const {
    std::vector<std::string> progress;
    for (const auto& id : broadcasts)
      if (id.rfind("printprogress:", 0) == 0 && (progress.empty() || progress.back() != id)) progress.push_back(id);
    return progress;
  }

  // Whether the first page of a PDF is width x height pixels (at 96 per
  // inch) give or take the browser's rounding.
  static void ExpectPixelSize(const std::string& file, double width, double height) {
    const ChildResult result = RunAndCapture(ChildCommand{{"pdfinfo", file}, {}, {}}, std::chrono::seconds(60));
    double w = 0, h = 0;
    const size_t at = result.output.find("Page size:");
    ASSERT_NE(at, std::string::npos) << result.output;
    ASSERT_EQ(std::sscanf(result.output.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << result.output;
    EXPECT_NEAR(w / 0.75, width, 2.0);
    EXPECT_NEAR(h / 0.75, height, 2.0);
  }

  TempFolder dataHome, output;
  std::string oldDataHome;
  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  TScriptedFileDialogs dialogs{loop};
  TConfigReportDoc config;
  std::string jobDB;
  std::shared_ptr<TTaskControl> task;
  std::unique_ptr<TReportPrinting> printing;
  std::vector<std::string> broadcasts, errors, revealed, opened;
};

TEST_F(ReportPrintingTest, SavesTheMergedReportUnderItsNameInTheOutputFolderAndShowsIt) {
  jobDB = NewJob("Job Alpha", 2);
  const std::string target = output / "Job Alpha_Production.pdf";
  output.Write("Job Alpha_Production.pdf", "an older report");
  printing->PrintReports(Payload("Letter"));
  FinishTask();

  EXPECT_EQ(errors, std::vector<std::string>{});
  // A progress of 0 is never announced; the count call gives the first step.
  EXPECT_EQ(Progress(), (std::vector<std::string>{"printprogress:33", "printprogress:50", "printprogress:100"}));
  EXPECT_EQ(broadcasts.back(), "print:done");
  EXPECT_EQ(revealed, std::vector<std::string>{target});
  ASSERT_EQ(PdfPageCount(target), 2);
  EXPECT_NE(PdfText(target, 2).find("Page 2 of 2 Job Alpha"), std::string::npos);
  ExpectPixelSize(target, 1080, 1395);
  // Only the report is left in the folder: the copy's temporary file went.
  EXPECT_EQ(std::distance(fs::directory_iterator(output.Path()), fs::directory_iterator()), 1);
}

TEST_F(ReportPrintingTest, WithoutAnOutputFolderTheSaveDialogChoosesTheTarget) {
  config.pdf_output_path.clear();
  config.after_pdf = "open";
  jobDB = NewJob("Job Alpha", 2);
  const std::string chosen = output / "chosen.pdf";
  struct Case {
    const char* name;
    std::vector<std::string> answer;  // empty: cancelled
  };
  for (const Case& c : {Case{"chosen", {chosen}}, Case{"cancelled", {}}}) {
    SCOPED_TRACE(c.name);
    broadcasts.clear();
    opened.clear();
    fs::remove(chosen);
    dialogs.Push(c.answer);
    // Any paper size other than "Letter" is rendered as A4.
    printing->PrintReports(Payload("B5", 4));
    FinishTask();
    ASSERT_FALSE(dialogs.Requests().empty());
    const TFileDialogOptions& asked = dialogs.Requests().back().options;
    EXPECT_EQ(dialogs.Requests().back().kind, TFileDialogKind::Save);
    EXPECT_EQ(asked.fileName, "Job Alpha_Sheet 4.pdf");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].caption, "PDF-Dokument");
    EXPECT_EQ(asked.filters[0].masks, "*.pdf");
    EXPECT_EQ(asked.defaultExtension, ".pdf");
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_EQ(errors, std::vector<std::string>{});
    if (c.answer.empty()) {
      EXPECT_FALSE(fs::exists(chosen));
      EXPECT_FALSE(Has("print:done"));
      EXPECT_TRUE(Has("print:cancelled"));
      EXPECT_TRUE(opened.empty());
    } else {
      EXPECT_EQ(opened, std::vector<std::string>{chosen});
      EXPECT_TRUE(Has("print:done"));
      EXPECT_FALSE(Has("print:cancelled"));
      ExpectPixelSize(chosen, 1050, 1485);
    }
  }
}

TEST_F(ReportPrintingTest, FailuresReachThePageWithTheirTitles) {
  struct Case {
    const char* name;
    TJson status;          // steers the report page
    std::string payload;
    std::string outputPath;
    std::string expected;
  };
  const std::string unwritable = output / "missing/folder";
  const std::vector<Case> cases = {
      {"payload", TJson::object(), "not json", output.Path(), "Error printing: "},
      {"task", {{"error", "No sheets measured"}}, Payload("A4"), output.Path(),
       "Error printing report: No sheets measured"},
      {"save", TJson::object(), Payload("A4"), unwritable, "Error saving report: Cannot create a file in " + unwritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    broadcasts.clear();
    config.pdf_output_path = c.outputPath;
    jobDB = NewJob("Job Alpha", 2, c.status);
    task.reset();
    printing->PrintReports(c.payload);
    if (task) FinishTask();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.expected, 0), 0u) << errors[0];
    EXPECT_FALSE(Has("print:done"));
    EXPECT_TRUE(revealed.empty());
  }
}

TEST_F(ReportPrintingTest, OnePrintAtATimeAndACancelledPrintSavesNothing) {
  jobDB = NewJob("Job Alpha", 2, {{"hold_page", 1}});
  printing->PrintReports(Payload("A4"));
  // The first page is being rendered.
  ASSERT_TRUE(Await([&] { return !client->GetDocumentRevision(jobDB, "holding").empty(); }));
  const std::shared_ptr<TTaskControl> first = task;
  printing->PrintReports(Payload("A4"));
  EXPECT_EQ(errors, std::vector<std::string>{"Error printing: A report is already being printed"});
  EXPECT_EQ(task, first);

  printing->CancelPrint();
  Put(jobDB, {{"_id", "release"}});
  FinishTask();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(Has("print:done"));
  EXPECT_FALSE(Has("printprogress:100"));
  EXPECT_TRUE(fs::is_empty(output.Path()));

  // Once it has ended, the next print starts.
  errors.clear();
  jobDB = NewJob("Job Alpha", 2);
  printing->PrintReports(Payload("A4"));
  EXPECT_NE(task, first);
  FinishTask();
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_TRUE(Has("print:done"));
}

// Printing to a printer needs the test's private bus for the test printer.
class ReportPrintingPrinterTest : public ReportPrintingTest {
 protected:
  TAvahiStandIn avahi;
};

TEST_F(ReportPrintingPrinterTest, PrintsTheFirstPageOfTheSavedReport) {
  TTestPrinter printer;
  config.after_pdf = "print";
  struct Case {
    const char* name;
    std::string printer;
    std::string error;  // empty: printed
  };
  const std::vector<Case> cases = {
      {"printed", printer.Uri(), ""},
      {"unknown printer", "velmora-no-such-printer", "Error saving report: Printer not found: velmora-no-such-printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broadcasts.clear();
    config.pdf_printer = c.printer;
    jobDB = NewJob("Job Alpha", 2);
    printing->PrintReports(Payload("A4"));
    FinishTask();
    // "print:done" comes once the printer has answered, also on failure.
    ASSERT_TRUE(Await([&] { return Has("print:done"); }));
    EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    EXPECT_EQ(PdfPageCount(output / "Job Alpha_Production.pdf"), 2);
    EXPECT_TRUE(revealed.empty());
    errors.clear();
  }
  ASSERT_TRUE(RunLoopUntil([&] { return printer.Jobs().size() == 1; }));
  const TTestPrinter::TJob job = printer.Jobs().front();
  EXPECT_EQ(job.attributes.at("IPP_JOB_NAME"), "Job Alpha_Production");
  EXPECT_EQ(job.attributes.at("IPP_PAGE_RANGES"), "1-1");
  EXPECT_EQ(job.attributes.at("IPP_FIT_TO_PAGE"), "true");
}

// The page's printing natives reach the command service.
class PrintNativesTest : public ReportServerFixture {
 protected:
  // The answer as the bridge sends it: {"r": value}, or {} for undefined.
  TJson Call(const std::string& name, const TJson& arguments = TJson::array()) {
    TNativeServices services;
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    std::string answer;
    DispatchNative(NativeTable(), name, arguments, services, [&](const std::string& a) { answer = a; });
    return TJson::parse(answer);
  }
};

TEST_F(PrintNativesTest, AnswerThroughTheCommandService) {
  MakeService();
  EXPECT_EQ(Call("CancelPrint"), TJson::object());
  EXPECT_EQ(service->GetLastError(), "{}");

  EXPECT_EQ(Call("PrintReports", {"{\"paper_size\": "}), TJson::object());
  const TJson error = TJson::parse(service->GetLastError());
  EXPECT_EQ(error.value("title", ""), "Error printing");
  EXPECT_NE(error.value("content", "").find("parse error"), std::string::npos) << error.dump();

  // The printers' names as JSON text.
  const TJson printers = Call("GetPrinters");
  ASSERT_TRUE(printers.contains("r")) << printers.dump();
  EXPECT_TRUE(TJson::parse(printers["r"].get<std::string>()).is_array()) << printers.dump();
}

}  // namespace
}  // namespace vel::test
