#pragma once
// Renders a report of a job page by page to PDF with the page renderer
// (TPrintRenderer), merges the pages into "merged.pdf" in the print folder
// (application data + "printout/") and, when asked, mails it.
//
// Parameters: "AppName", "DBName", "Width", "Height", "JobName", "Config"
// (JSON text: the report configuration), "Template" ("_none" when empty),
// "Report" ("Sheet report" selects the sheet report), "Number" (sheet
// number), "ForceEmailSend", "HostIP" (the remote host; empty in local mode),
// and, read after rendering, "Email" and "EmailTo".
//
// Status: "progress" with the integer member "progress" (0 to 100),
// "cancelled", or "done" with the member "pdf" (the path of "merged.pdf");
// errors "Missing print components. Please reinstall the application.", the
// renderer's error text, "Error sending with smtp: " + reason.
//
// Each run renders in a folder of its own under the print folder, so runs
// that overlap never merge each other's pages; the result replaces
// "merged.pdf" in one rename.
#include <chrono>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelPrintJobPDF : public TParallelBase {
 public:
  static constexpr const char* kMissingComponents = "Missing print components. Please reinstall the application.";

  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

  // The print folder, ending with "/".
  static std::string PrintFolder();

 protected:
  // Mails pdfFile to emailTo with the report configuration's mail settings;
  // throws on failure. Mail over SMTP is not part of this class yet: this
  // one always fails, so a requested mail is never reported as sent.
  virtual void SendMail(const std::string& emailTo, const std::string& pdfFile);

 private:
  void ReadParameters();

  std::string FAppName, FDB, FJobName, FPath;
  int FWidth = 0, FHeight = 0;
  std::string FUser, FPassword, FReport;
  long long FNumber = 0;
  TJson FConfig;
  std::string FTemplate;
  bool FForceEmail = false;
  std::string FHostIP;
};

}  // namespace vel
