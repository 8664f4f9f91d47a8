#pragma once
// Printers through CUPS: the destinations the user can print to, the default
// one, and printing a PDF file to a destination named by its CUPS name or by
// an IPP URI ("ipp://host:port/ipp/print").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tasks/MainLoop.h"

namespace vel {

struct TPdfPrintJob {
  std::string file;     // the PDF file
  std::string printer;  // a destination name or an IPP URI
  std::string title;    // the job's name
  std::string pages;    // page ranges ("1-1", "2,4-5"); empty: every page
};

// Called on the main loop when a print ended: empty text, or the failure's
// message.
using TPrintDone = std::function<void(const std::string& errorText)>;

class TPrinters {
 public:
  // The destinations' names in the order CUPS lists them (instances as
  // "name/instance").
  static std::vector<std::string> Names();
  // The default destination's name; empty when there is none.
  static std::string DefaultName();

  // Sends the file as one job, fitted to the page, of the requested pages.
  // Blocks until the printer took the document; throws EGeneralError with
  // the printing system's message.
  static void PrintPDF(const TPdfPrintJob& request);
  // PrintPDF on the task pool; done runs on mainLoop (nullptr: the default
  // main loop) with how it ended.
  static void PrintPDFOnPool(TPdfPrintJob request, TPrintDone done, std::shared_ptr<IMainLoop> mainLoop = nullptr);
};

}  // namespace vel
