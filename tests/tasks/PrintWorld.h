#pragma once
// What the report printing tests share: a job database whose "job_status"
// the fixture report page (tests/tasks/print/ui/print.html) reads, and the
// text of PDF files (poppler's pdftotext and pdfinfo).
#include <gtest/gtest.h>

#include <string>

#include "common/ChildProcess.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {

inline const std::string kFixtureUi = std::string(VEL_SOURCE_DIR) + "/tests/tasks/print/ui";

// The text of a PDF file, or of one page of it (page > 0).
inline std::string PdfText(const std::string& file, int page = 0) {
  ChildCommand command;
  command.argv = {"pdftotext", "-layout"};
  if (page > 0) command.argv.insert(command.argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  command.argv.insert(command.argv.end(), {file, "-"});
  const ChildResult result = RunAndCapture(command, std::chrono::seconds(60));
  EXPECT_TRUE(result.started && result.exitStatus == 0) << result.output;
  return result.output;
}

inline int PdfPageCount(const std::string& file) {
  const ChildResult result = RunAndCapture(ChildCommand{{"pdfinfo", file}, {}, {}}, std::chrono::seconds(60));
  const size_t at = result.output.find("Pages:");
  EXPECT_NE(at, std::string::npos) << result.output;
  return at == std::string::npos ? -1 : std::stoi(result.output.substr(at + 6));
}

class PrintWorldFixture : public TaskServerFixture {
 protected:
  // A new job database whose report has pages pages (more members of
  // "job_status" steer the fixture page: "error", "hold_page").
  std::string NewJob(const std::string& name, int pages, TJson extra = TJson::object()) {
    const std::string db = NewDatabase();
    TJson status = {{"_id", "job_status"}, {"name", name}, {"pages", pages}};
    for (auto& [key, value] : extra.items()) status[key] = value;
    Put(db, status);
    return db;
  }
};

}  // namespace vel::test
