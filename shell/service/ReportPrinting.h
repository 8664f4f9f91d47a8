#pragma once
// Report printing for the command service: starts the report printing task
// for the current job, turns its messages into the page's progress and
// errors, saves the merged PDF where the configuration says (or where the
// user picks) and then shows it, opens it or sends it to a printer.
//
// At most one print runs at a time, so a second one is refused while the
// first is busy. Main thread only; the task's messages and the printer's
// answer arrive on the main loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/ConfigDocs.h"
#include "shell/FileDialogs.h"
#include "tasks/MainLoop.h"
#include "tasks/TaskControl.h"

namespace vel {

// What printing reads of the command service and does through it.
struct TReportPrintingHost {
  // The current job's database and the name of its status.
  std::function<std::string()> jobDatabase;
  std::function<std::string()> jobName;
  // The report configuration ("pdf_output_path", "after_pdf", "pdf_printer"
  // and what the task reads).
  std::function<TConfigReportDoc()> config;
  // The remote workstation; empty in local mode.
  std::function<std::string()> remoteHost;
  // The language file's text for an English text; empty when it has none.
  std::function<std::string(const std::string& english)> translate;
  // The report's file name (without extension) for a sheet number (0: the
  // production report).
  std::function<std::string(long long sheetNumber)> reportFileName;
  std::function<void(const std::string& id)> broadcast;
  std::function<void(const std::string& title, const std::string& content)> raiseError;
  // The save dialog; nullptr when there is none (the save then fails).
  std::function<IFileDialogs*()> fileDialogs;
  // Shows a file selected in the file manager.
  std::function<void(const std::string& path)> revealFile;
  // Opens a file with its default program; throws with the reason.
  std::function<void(const std::string& path)> openWithDefault;
  // Where the task's and the printer's answers are handled; nullptr: the
  // default main loop.
  std::shared_ptr<IMainLoop> mainLoop;
};

class TReportPrinting {
 public:
  static constexpr const char* kBusy = "A report is already being printed";

  // taskSlot keeps the control of the last print task; its owner ends the
  // task.
  TReportPrinting(TReportPrintingHost host, std::shared_ptr<TTaskControl>& taskSlot);
  ~TReportPrinting();
  TReportPrinting(const TReportPrinting&) = delete;
  TReportPrinting& operator=(const TReportPrinting&) = delete;

  // Starts the print task for the payload (JSON text: "paper_size",
  // "number", "report", "template", "send_email", "email_to"); a failure is
  // raised as "Error printing".
  void PrintReports(const std::string& payload);
  // Signals the running task's cancellation; it stops before its next page.
  void CancelPrint();
  // The installed printers' names in the printing system's order.
  static std::vector<std::string> GetPrinters();

  // Saves the run's merged report (the task's "pdf") for the sheet number,
  // then what "after_pdf" asks for, and removes the run's file; failures are
  // raised as "Error saving report".
  void SavePrintedPDF(long long sheetNumber, const std::string& merged);
  // Prints the first page of the file on the configured "pdf_printer";
  // "print:done" follows, also when printing fails.
  void PrintPDFFile(const std::string& file);

  // The renderer's page size in pixels for a paper size.
  static std::pair<int, int> PageSize(const std::string& paperSize);

 private:
  void OnTaskMessage(const TTaskMessage& msg, long long sheetNumber);
  void SaveTo(const std::string& merged, const std::string& target);
  bool Busy() const;

  TReportPrintingHost FHost;
  std::shared_ptr<TTaskControl>& FTask;
  // The kept task has sent its last status.
  bool FTaskFinished = true;
  // Ends answers that arrive after the object is gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vel
