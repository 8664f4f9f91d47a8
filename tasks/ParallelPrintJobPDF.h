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
// "cancelled", or "done" with the member "pdf" (the path of this run's
// merged report, which the owner takes and removes); errors "Missing print
// components. Please reinstall the application.", "The report has no pages",
// the renderer's error text, "Error sending with smtp: " + reason.
//
// Each run renders in a folder of its own under the print folder, so runs
// that overlap never merge each other's pages, and its merged report is
// named after that folder ("run-XXXXXX-merged.pdf"), so runs that end
// together never replace each other's result. The mail password comes from
// the installation's settings (TSettings), not from "Config".
#include <chrono>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelPrintJobPDF : public TParallelBase {
 public:
  static constexpr const char* kMissingComponents = "Missing print components. Please reinstall the application.";
  static constexpr const char* kNoPages = "The report has no pages";

  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

  // The print folder, ending with "/".
  static std::string PrintFolder();

  // The addresses a report goes to: with "ForceEmailSend" the "EmailTo" text
  // itself, otherwise the "email" of the last entry of emailRecipients (the
  // configuration's "email_recipients") whose "name" equals emailTo; only
  // valid addresses of that list (SplitMailAddresses).
  static std::vector<std::string> MailRecipients(const TJson& emailRecipients, const std::string& emailTo,
                                                 bool forceEmail);

 protected:
  // Mails pdfFile as "report.pdf" to the recipients of emailTo with the
  // report configuration's SMTP settings, subject "QDReport: " + job name;
  // throws with the reason on failure. Terminating the task aborts it.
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
