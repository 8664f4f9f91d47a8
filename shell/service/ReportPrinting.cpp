/*
 * Runs report printing from the page's request to the finished file. PrintReports starts a
 * background task that makes the PDF, and the task's messages come back on the main loop, where
 * they become progress broadcasts, errors or the call that saves the result. The PDF goes to the
 * configured folder or to one chosen in a dialog, and is then shown, opened or sent to a printer.
 * The task slot and its finished flag let one print run at a time, and callbacks that may arrive
 * late hold a weak pointer to FAlive to learn whether the object still exists.
 */
#include "shell/service/ReportPrinting.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <spdlog/spdlog.h>

#include "common/Str.h"
#include "documents/JsonMapping.h"
#include "shell/Printers.h"
#include "shell/service/BroadcastIds.h"
#include "tasks/ParallelPrintJobPDF.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

// The payload of "PrintReports".
struct TPrintPayload {
  std::string paper_size;
  std::int64_t number = 0;
  std::string report;
  std::string templateName;
  bool send_email = false;
  std::string email_to;

  // The table ties JSON names to members and is built once, on first use. The names may differ:
  // "template" is a C++ keyword, so its member is templateName.
  static const TFieldTable<TPrintPayload>& Fields() {
    using P = TPrintPayload;
    static const TFieldTable<P> table(Field("paper_size", &P::paper_size), Field("number", &P::number),
                                      Field("report", &P::report), Field("template", &P::templateName),
                                      Field("send_email", &P::send_email), Field("email_to", &P::email_to));
    return table;
  }
};

// Copies source over target so that target is either the old file or the
// whole new one: the copy goes to a temporary file beside the target, which
// then replaces it in one rename.
void ReplaceFile(const std::string& source, const std::string& target) {
  // The temporary file must be in the target's own folder, because a rename replaces a file in one
  // step only within one file system.
  const fs::path folder = fs::path(target).parent_path();
  std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file and writes its real name over the X's, so pattern is a usable path
  // from here on. For "Job.pdf" it starts with ".Job.pdf.".
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EGeneralError("Cannot create a file in " + folder.string() + ": " + std::strerror(errno));
  ::close(fd);
  try {
    // Overwriting must be allowed: mkstemp has already created the empty file.
    fs::copy_file(source, pattern, fs::copy_options::overwrite_existing);
    // mkstemp makes a file that only its owner can open; this gives the report mode 0644, so that
    // other users can read it.
    fs::permissions(pattern, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    fs::rename(pattern, target);
  } catch (...) {
    std::error_code ec;
    // The error code form does not throw, so a failed removal cannot hide the error being passed
    // on.
    fs::remove(pattern, ec);
    throw;
  }
}

}  // namespace

TReportPrinting::TReportPrinting(TReportPrintingHost host, std::shared_ptr<TTaskControl>& taskSlot)
    : FHost(std::move(host)), FTask(taskSlot) {
  if (!FHost.mainLoop) FHost.mainLoop = IMainLoop::Default();
}

TReportPrinting::~TReportPrinting() { *FAlive = false; }

// Only the exact text "Letter" selects the first size. Other texts, an empty one included, get
// 1050 by 1485.
std::pair<int, int> TReportPrinting::PageSize(const std::string& paperSize) {
  if (paperSize == "Letter") return {1080, 1395};
  return {1050, 1485};
}

// Waiting zero milliseconds just asks whether the task has ended. FTaskFinished is checked as
// well, because the closing message can be handled before the task itself has ended, and a new
// print may start from then on.
bool TReportPrinting::Busy() const {
  return FTask && !FTaskFinished && !FTask->WaitFor(std::chrono::milliseconds(0));
}

void TReportPrinting::PrintReports(const std::string& payloadText) {
  try {
    // Thrown inside the try, so a second request is reported to the page in the same way as an
    // unreadable payload.
    if (Busy()) throw EGeneralError(kBusy);
    const TPrintPayload payload = FromJson<TPrintPayload>(TJson::parse(payloadText));
    const auto [width, height] = PageSize(payload.paper_size);
    // The parameters are filled from the host now and the configuration is passed as text, so the
    // task works with the job and settings of this moment.
    auto task = TTaskControl::Create(std::make_shared<TParallelPrintJobPDF>(), "PrintJobPDF", FHost.mainLoop);
    task->SetParameter("AppName", "velmora-report")
        .SetParameter("DBName", FHost.jobDatabase())
        .SetParameter("JobName", FHost.jobName())
        .SetParameter("Report", payload.report)
        .SetParameter("Number", payload.number)
        .SetParameter("Email", payload.send_email)
        .SetParameter("Template", payload.templateName)
        .SetParameter("EmailTo", payload.email_to)
        .SetParameter("Config", WriteJson(ToJson(FHost.config())))
        .SetParameter("Width", width)
        .SetParameter("Height", height)
        .SetParameter("HostIP", FHost.remoteHost());
    const long long sheetNumber = payload.number;
    task->OnMessage([this, alive = std::weak_ptr<bool>(FAlive), sheetNumber](TTaskControl&, const TTaskMessage& msg) {
      if (alive.lock()) OnTaskMessage(msg, sheetNumber);
    });
    // Its messages reach the handler on the main loop, after this returns.
    task->Run();
    // The slot changes only after Run has returned. If something above throws, the earlier task
    // stays in it and Busy does not report a print that never started.
    FTask = task;
    FTaskFinished = false;
  } catch (const std::exception& e) {
    spdlog::error("Printing not started: {}", e.what());
    FHost.raiseError("Error printing", e.what());
  }
}

void TReportPrinting::CancelPrint() {
  // This only asks the task to stop. The page hears of it when the task answers with "cancelled",
  // and until the print ends Busy stays true.
  if (FTask) FTask->CancellationToken().Signal();
}

std::vector<std::string> TReportPrinting::GetPrinters() { return TPrinters::Names(); }

void TReportPrinting::OnTaskMessage(const TTaskMessage& msg, long long sheetNumber) {
  TJson status;
  try {
    status = TJson::parse(msg.Data);
  } catch (const std::exception& e) {
    spdlog::error("Unreadable message of the print task: {}", e.what());
    return;
  }
  // A missing member, or one that is not text, reads as empty and so matches neither closing state
  // below.
  const auto text = [&](const char* name) {
    const auto it = status.find(name);
    return it != status.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto error = status.find("error");
  if (error != status.end() && error->is_boolean() && error->get<bool>()) {
    // An error closes the run: the rest of the message is ignored, so no progress or save can
    // follow from it.
    FTaskFinished = true;
    FHost.raiseError("Error printing report", text("status"));
    return;
  }
  const auto progress = status.find("progress");
  // Progress of 0 is not announced. One message may carry both progress and a closing state: with
  // 100 and "done", the page gets the progress first and then the file is saved.
  if (progress != status.end() && progress->is_number_integer() && progress->get<std::int64_t>() > 0)
    FHost.broadcast(broadcast::PrintProgress(static_cast<int>(progress->get<std::int64_t>())));
  const std::string state = text("status");
  if (state == "cancelled") {
    FTaskFinished = true;
    FHost.broadcast(std::string(broadcast::kPrintCancelled));
  }
  if (state == "done") {
    // Set before saving, so a save dialog left open does not keep the next print from starting.
    FTaskFinished = true;
    SavePrintedPDF(sheetNumber, text("pdf"));
  }
}

void TReportPrinting::SavePrintedPDF(long long sheetNumber, const std::string& merged) {
  // The run's result is removed once it was copied or the copy was given up.
  auto result = std::shared_ptr<const std::string>(new std::string(merged), [](const std::string* path) {
    std::error_code ec;
    if (!path->empty()) fs::remove(*path, ec);
    delete path;
  });
  try {
    if (merged.empty()) throw EGeneralError("The print gave no report");
    const std::string name = FHost.reportFileName(sheetNumber);
    const TConfigReportDoc config = FHost.config();
    // A configured folder skips the dialog, and an existing file of that name is replaced without
    // a question. The slash is added when missing: "/out" and "Job" give "/out/Job.pdf".
    if (!config.pdf_output_path.empty()) {
      std::string folder = config.pdf_output_path;
      if (folder.back() != '/') folder += '/';
      SaveTo(*result, folder + name + ".pdf");
      return;
    }
    IFileDialogs* dialogs = FHost.fileDialogs ? FHost.fileDialogs() : nullptr;
    if (!dialogs) throw EGeneralError("No save dialog is available");
    std::string caption = FHost.translate ? FHost.translate("PDF") : std::string();
    if (caption.empty()) caption = "PDF";
    TFileDialogOptions options;
    options.filters = {{caption, "*.pdf"}};
    options.defaultExtension = ".pdf";
    options.fileName = name + ".pdf";
    options.overwritePrompt = true;
    dialogs->Save(options, [this, alive = std::weak_ptr<bool>(FAlive), result](const std::vector<std::string>& paths) {
      if (!alive.lock()) return;
      // The user closed the dialog: nothing is saved, and the page hears so.
      if (paths.empty()) {
        FHost.broadcast(std::string(broadcast::kPrintCancelled));
        return;
      }
      SaveTo(*result, paths.front());
    });
  } catch (const std::exception& e) {
    spdlog::error("Printed report not saved: {}", e.what());
    FHost.raiseError("Error saving report", e.what());
  }
}

// Catches its own errors because the dialog's handler calls it after SavePrintedPDF, and the catch
// there, has been left.
void TReportPrinting::SaveTo(const std::string& merged, const std::string& target) {
  try {
    ReplaceFile(merged, target);
    const std::string afterPdf = FHost.config().after_pdf;
    // An empty setting counts as "explore".
    if (afterPdf == "explore" || afterPdf.empty()) {
      FHost.revealFile(target);
      FHost.broadcast(std::string(broadcast::kPrintDone));
    } else if (afterPdf == "open") {
      FHost.openWithDefault(target);
      FHost.broadcast(std::string(broadcast::kPrintDone));
    } else if (afterPdf == "print") {
      // No broadcast here: PrintPDFFile announces the end itself once the printer job has been
      // handed over or has failed.
      PrintPDFFile(target);
    } else {
      spdlog::warn("Nothing done after saving {}: unknown after_pdf \"{}\"", target, afterPdf);
    }
  } catch (const std::exception& e) {
    spdlog::error("Printed report not saved to {}: {}", target, e.what());
    FHost.raiseError("Error saving report", e.what());
  }
}

void TReportPrinting::PrintPDFFile(const std::string& file) {
  TPdfPrintJob request;
  request.file = file;
  request.printer = FHost.config().pdf_printer;
  request.title = fs::path(file).stem().string();
  request.pages = "1-1";
  TPrinters::PrintPDFOnPool(
      std::move(request),
      [this, alive = std::weak_ptr<bool>(FAlive)](const std::string& errorText) {
        if (!alive.lock()) return;
        // Sent even when printing failed, since the PDF is already saved and the page's print has
        // ended; the error follows separately.
        FHost.broadcast(std::string(broadcast::kPrintDone));
        if (!errorText.empty()) {
          spdlog::error("Printed report not sent to the printer: {}", errorText);
          FHost.raiseError("Error saving report", errorText);
        }
      },
      FHost.mainLoop);
}

}  // namespace vel
