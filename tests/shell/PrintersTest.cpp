// Printing a PDF to a real IPP printer (ippeveprinter) on a free port.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Str.h"
#include "shell/Printers.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"
#include "tests/shell/TestPrinter.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {
namespace {

// Prints a three-page PDF through TPrinters and compares what the test printer recorded with what
// was sent. PrintPDFOnPool reports through a callback, so its callers here turn the loop until the
// callback has filled an optional, while PrintPDF throws its failure straight at the caller. The
// fixture supplies the PDF file and a printer for the failure cases; the successful prints use one
// printer per case.
class PrintersTest : public ::testing::Test {
 protected:
  TAvahiStandIn avahi;
  TTestPrinter printer;
  TempFolder files;
  std::string pdf = EmptyPagesPdf(3);
  // Must stay below files and pdf: members are built in declaration order and this initializer
  // uses both.
  std::string file = files.Write("report 1.pdf", pdf);
};

TEST_F(PrintersTest, ThePagesArriveAsOneJobFittedToThePage) {
  const struct {
    const char* pages;
    const char* expectedRanges;  // nullptr: the job carries none
  } cases[] = {{"1-1", "1-1"}, {"2-3", "2-3"}, {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages);
    // A printer of its own per case: the test printer takes one job at a
    // time and answers "busy" until it has finished the last one.
    TTestPrinter casePrinter;
    // Holds nothing until the callback runs, which tells a print still under way from one that has
    // reported its error text.
    std::optional<std::string> done;
    TPrinters::PrintPDFOnPool({file, casePrinter.Uri(), "Sheet 4", c.pages},
                              [&](const std::string& errorText) { done = errorText; });
    ASSERT_TRUE(RunLoopUntil([&] { return done.has_value(); }));
    EXPECT_EQ(*done, "");
    // The callback and the printer's record of the job are separate events, so the job gets its
    // own wait.
    ASSERT_TRUE(RunLoopUntil([&] { return casePrinter.Jobs().size() == 1; }));
    TTestPrinter::TJob job = casePrinter.Jobs().back();
    EXPECT_EQ(job.document, pdf);
    EXPECT_EQ(job.attributes["IPP_JOB_NAME"], "Sheet 4");
    EXPECT_EQ(job.attributes["IPP_FIT_TO_PAGE"], "true");
    EXPECT_EQ(job.attributes["IPP_DOCUMENT_FORMAT_SUPPLIED"], "application/pdf");
    if (c.expectedRanges) {
      EXPECT_EQ(job.attributes["IPP_PAGE_RANGES"], c.expectedRanges);
    } else {
      // count looks without adding, whereas operator[] would insert the missing key.
      EXPECT_EQ(job.attributes.count("IPP_PAGE_RANGES"), 0u);
    }
    // Leaves time for an unwanted second job to arrive before the jobs are counted again.
    RunLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(casePrinter.Jobs().size(), 1u);
  }
}

TEST_F(PrintersTest, FailuresCarryTheirReason) {
  const std::string closed = "ipp://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/ipp/print";
  const struct {
    const char* label;
    std::string file;
    std::string printer;
    const char* message;
  } cases[] = {
      {"missing file", files / "missing.pdf", printer.Uri(), "Cannot open file"},
      {"nobody listens", file, closed, "Cannot"},
      {"unknown printer name", file, "velmora-no-such-printer", "Printer not found: velmora-no-such-printer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      TPrinters::PrintPDF({c.file, c.printer, "x", ""});
      ADD_FAILURE() << "no failure";
    } catch (const EGeneralError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::optional<std::string> done;
  TPrinters::PrintPDFOnPool({files / "missing.pdf", printer.Uri(), "x", ""},
                            [&](const std::string& errorText) { done = errorText; });
  ASSERT_TRUE(RunLoopUntil([&] { return done.has_value(); }));
  EXPECT_NE(done->find("Cannot open file"), std::string::npos);
  // The missing-file cases named this printer, so a job here would mean one was sent although the
  // file could not be opened.
  EXPECT_TRUE(printer.Jobs().empty());
}

}  // namespace
}  // namespace vel::test
