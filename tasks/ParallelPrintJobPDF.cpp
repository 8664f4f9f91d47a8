/*
 * Turns a report into one PDF by asking the renderer for page 0, whose answer carries the page
 * count, then for pages 1 to n, and merging the page files. Start drives the steps in order:
 * ReadParameters fills the fields, the request is built from them, and the page files and the
 * merge are written inside a TRunFolder. The merged file has to leave that folder before Start
 * returns, because the folder is deleted then. Mailing comes last, and "done" hands the path of
 * the result to the owner.
 */
#include "tasks/ParallelPrintJobPDF.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/KnownFolders.h"
#include "common/MailSender.h"
#include "common/Rounding.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "documents/ConfigDocs.h"
#include "tasks/PdfMerge.h"
#include "tasks/PrintRenderer.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

// A fresh folder for one run's page and merge files, removed with them when
// the run ends however it ends.
class TRunFolder {
 public:
  explicit TRunFolder(const std::string& parent) {
    std::string pattern = parent + "run-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real name
    // afterwards. The name is appended directly to parent, which must therefore end with "/".
    if (!::mkdtemp(pattern.data()))
      throw EGeneralError("Cannot create a print folder in " + parent + ": " + std::strerror(errno));
    path_ = pattern + "/";
  }
  ~TRunFolder() {
    std::error_code ec;
    // The error_code form reports a failure instead of throwing; an exception leaving a destructor
    // would end the program.
    fs::remove_all(path_, ec);
    if (ec) spdlog::warn("Cannot remove the print folder {}: {}", path_, ec.message());
  }
  // A copy would delete the same folder at the end of its own life, while the original may still
  // be using it.
  TRunFolder(const TRunFolder&) = delete;
  TRunFolder& operator=(const TRunFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The page count of the renderer's answer to page 0 ("_" and the count): 1
// when what follows the "_" is not a whole number.
int PageCount(const std::string& answer) {
  // Drops the leading "_". The answer must not be empty, or substr throws; Start checks its first
  // character before calling.
  const std::string digits = answer.substr(1);
  // At most six digits keeps stoi within int. "_12" gives 12, "_", "_-3" and "_1234567" give 1,
  // and "_0" gives 0, which Start later reports as kNoPages.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 1;
  return std::stoi(digits);
}

int Percent(double value) { return static_cast<int>(RoundHalfEven(value)); }

}  // namespace

std::string TParallelPrintJobPDF::PrintFolder() { return TKnownFolders::AppData() + "printout/"; }

void TParallelPrintJobPDF::ReadParameters() {
  const TTaskParameters& params = Parameters();
  FAppName = params["AppName"].AsString();
  FDB = params["DBName"].AsString();
  FWidth = static_cast<int>(params["Width"].AsInt64());
  FHeight = static_cast<int>(params["Height"].AsInt64());
  FJobName = params["JobName"].AsString();
  FConfig = TJson::parse(params["Config"].AsString());
  FTemplate = params["Template"].AsString();
  if (FTemplate.empty()) FTemplate = "_none";
  FReport = params["Report"].AsString() == "Sheet report" ? "sheet-report" : "print-report";
  FNumber = params["Number"].AsInt64();
  FForceEmail = params.Exists("ForceEmailSend") && params["ForceEmailSend"].AsBoolean();
  FHostIP = params.Exists("HostIP") ? params["HostIP"].AsString() : std::string();
  const auto settings = TSettings::Get();
  FUser = settings->databaseUser;
  FPassword = settings->databasePassword;
}

std::vector<std::string> TParallelPrintJobPDF::MailRecipients(const TJson& emailRecipients, const std::string& emailTo,
                                                              bool forceEmail) {
  if (forceEmail) return SplitMailAddresses(emailTo);
  std::string list;
  if (!emailRecipients.is_array()) return {};
  for (const TJson& entry : emailRecipients) {
    if (!entry.is_object()) continue;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string() || name->get<std::string>() != emailTo) continue;
    const auto email = entry.find("email");
    // There is no break, so a later entry of the same name replaces an earlier one. If that later
    // entry has no text "email", the list becomes empty again.
    list = email != entry.end() && email->is_string() ? email->get<std::string>() : std::string();
  }
  return SplitMailAddresses(list);
}

void TParallelPrintJobPDF::SendMail(const std::string& emailTo, const std::string& pdfFile) {
  const TConfigReportDoc config = FromJson<TConfigReportDoc>(FConfig);
  // The password is kept with the installation's settings, never in the
  // configuration document.
  TMailSender sender(TMailServer{config.smtp_host, config.smtp_port, config.smtp_use_authentication, config.smtp_user,
                                 TSettings::Get()->mailPassword});
  // Capturing this is fine here because the sender is a local that ends before the task does.
  sender.SetAbortCheck([this] { return IsTerminating(); });
  sender.Send(TMailMessage{config.smtp_from, MailRecipients(config.email_recipients, emailTo, FForceEmail),
                           "QDReport: " + FJobName, pdfFile, "report.pdf", "application/pdf", ""});
}

void TParallelPrintJobPDF::Start() {
  const TPrintRenderer renderer = TPrintRenderer::Find();
  if (!renderer.Complete()) {
    SetError(kMissingComponents);
    return;
  }
  ReadParameters();
  FPath = PrintFolder();
  fs::create_directories(FPath);

  TPrintRequest request;
  request.appName = FAppName;
  request.db = FDB;
  request.width = FWidth;
  request.height = FHeight;
  request.report = FReport;
  request.templateName = FTemplate;
  request.hostIP = FHostIP.empty() ? "127.0.0.1" : FHostIP;
  request.number = FNumber;
  // The page reads from the configured server, or the remote workstation's.
  request.databaseUrl = FHostIP.empty() ? TSettings::Get()->databaseUrl : TTaskSettings::RemoteRootUrl(FHostIP);
  request.user = FUser;
  request.password = FPassword;
  request.uiFolder = TKnownFolders::AppData() + "ui";
  // Lives until Start returns or throws, so each exit below also removes the page files.
  const TRunFolder run(FPath);
  request.workFolder = run.Path();

  const std::string countAnswer = renderer.Render(request, 0);
  // An answer that does not start with "_" is the renderer's error text and is passed on as it is.
  if (countAnswer.empty() || countAnswer.front() != '_') {
    SetError(countAnswer.empty() ? "The page renderer gave no answer" : countAnswer);
    return;
  }
  const int pages = PageCount(countAnswer);
  // Counts the page 0 request as one step of pages + 1, so the divisor is at least 1 even for a
  // count of 0. With 4 pages the progress runs 20, then 25, 50, 75, 100.
  currentStatus["progress"] = Percent(100.0 / (pages + 1));
  SetStatus("progress");

  std::vector<std::string> pageFiles;
  for (int n = 1; n <= pages; ++n) {
    // Cancelling takes effect between pages; a page already being rendered is finished first.
    if (IsCancelled()) {
      SetStatus("cancelled");
      return;
    }
    const std::string answer = renderer.Render(request, n);
    const std::string pageFile = run.Path() + "printout_" + std::to_string(n) + ".pdf";
    std::error_code ec;
    // Success needs both the bare "_" and the page file on disk, since the merge below reads that
    // file.
    if (answer != "_" || !fs::is_regular_file(pageFile, ec)) {
      // An empty answer or "_" without a file explains nothing, so a text with the page number
      // stands in for it.
      SetError(answer.empty() || answer == "_" ? "The page renderer did not print page " + std::to_string(n) : answer);
      return;
    }
    pageFiles.push_back(pageFile);
    currentStatus["progress"] = Percent(n * 100.0 / pages);
    SetStatus("progress");
  }

  // A report without pages has nothing to save or mail.
  if (pageFiles.empty()) {
    SetError(kNoPages);
    return;
  }
  // This run's result has a name of its own beside the run's folder: two
  // runs ending together never replace each other's report.
  const std::string merged = run.Path().substr(0, run.Path().size() - 1) + "-merged.pdf";
  const std::string runMerged = run.Path() + "merged.pdf";
  // Merging inside the run folder means that a half-written result disappears with the folder if
  // the merge throws.
  MergePdfFiles(pageFiles, runMerged);
  // Moves the finished report to its place beside the folder, for example from
  // "run-a1B2c3/merged.pdf" to "run-a1B2c3-merged.pdf". Left inside, it would be deleted when run
  // ends.
  fs::rename(runMerged, merged);
  Pause(std::chrono::milliseconds(500));
  const TTaskParameters& params = Parameters();
  if (params["Email"].AsBoolean()) {
    const std::string emailTo = params["EmailTo"].AsString();
    try {
      SendMail(emailTo, merged);
    } catch (const std::exception& e) {
      std::error_code ec;
      // The report now lies outside the run folder and its path is not reported after a mail
      // error, so it has to be removed here.
      fs::remove(merged, ec);
      SetError(std::string("Error sending with smtp: ") + e.what());
      return;
    }
  }
  currentStatus["pdf"] = merged;
  SetStatus("done");
}

}  // namespace vel
