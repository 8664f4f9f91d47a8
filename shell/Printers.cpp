/*
 * Lists the CUPS destinations and sends PDF files to them. A print opens the file, finds and
 * connects to the destination, creates a job, streams the file as that job's document and waits
 * for the server's answer; a failed step ends in an EGeneralError. The pool variant runs the same
 * print on a worker and posts the outcome, as a text, to a main loop. Destination lists are freed
 * by small holders, while the connection and its info are released by hand.
 */
#include "shell/Printers.h"

#include <cups/cups.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "common/Str.h"
#include "tasks/TaskPool.h"

namespace vel {

namespace {

// Reads the text of the last CUPS failure, so call it before further CUPS calls can replace that
// text.
std::string LastCupsError(const std::string& what) {
  const char* text = cupsLastErrorString();
  return what + ": " + (text && *text ? text : "unknown printing error");
}

// The destinations of the default server, freed with the holder.
struct TDestList {
  cups_dest_t* dests = nullptr;
  int count = 0;
  TDestList() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
  ~TDestList() { cupsFreeDests(count, dests); }
  TDestList(const TDestList&) = delete;
  TDestList& operator=(const TDestList&) = delete;
};

// One destination found by name or IPP URI, freed with the holder.
struct TDest {
  cups_dest_t* dest = nullptr;
  explicit TDest(const std::string& printer) {
    if (printer.find("://") != std::string::npos) {
      dest = cupsGetDestWithURI(nullptr, printer.c_str());
      // A printer named by its URI is reached at that URI.
      if (dest)
        dest->num_options = cupsAddOption("printer-uri-supported", printer.c_str(), dest->num_options, &dest->options);
    } else {
      dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    }
    if (!dest) throw EGeneralError("Printer not found: " + printer);
  }
  ~TDest() { cupsFreeDests(1, dest); }
  TDest(const TDest&) = delete;
  TDest& operator=(const TDest&) = delete;
};

}  // namespace

std::vector<std::string> TPrinters::Names() {
  TDestList list;
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) {
    const cups_dest_t& dest = list.dests[i];
    names.push_back(dest.instance ? std::string(dest.name) + "/" + dest.instance : std::string(dest.name));
  }
  return names;
}

std::string TPrinters::DefaultName() {
  TDestList list;
  for (int i = 0; i < list.count; ++i)
    if (list.dests[i].is_default) return list.dests[i].name;
  return "";
}

void TPrinters::PrintPDF(const TPdfPrintJob& request) {
  // Opened before the printer is contacted, so a file that cannot be read leaves no job behind.
  std::ifstream in(request.file, std::ios::binary);
  if (!in) throw EGeneralError("Cannot open file " + request.file);
  TDest dest(request.printer);

  char resource[1024];
  // The attempt to connect is given up after 30000 ms.
  http_t* http = cupsConnectDest(dest.dest, CUPS_DEST_FLAGS_NONE, 30000, nullptr, resource, sizeof resource,
                                 nullptr, nullptr);
  if (!http) throw EGeneralError(LastCupsError("Cannot connect to printer " + request.printer));
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest.dest);
  auto cleanup = [&] {
    if (info) cupsFreeDestInfo(info);
    httpClose(http);
  };

  cups_option_t* options = nullptr;
  int optionCount = 0;
  optionCount = cupsAddOption("fit-to-page", "true", optionCount, &options);
  if (!request.pages.empty()) optionCount = cupsAddOption("page-ranges", request.pages.c_str(), optionCount, &options);

  int jobId = 0;
  // Without a title the job is named after the file: "/tmp/a/report.pdf" gives "report.pdf".
  const std::string title = request.title.empty() ? std::filesystem::path(request.file).filename().string()
                                                  : request.title;
  const ipp_status_t created =
      cupsCreateDestJob(http, dest.dest, info, &jobId, title.c_str(), optionCount, options);
  cupsFreeOptions(optionCount, options);
  // The statuses up to IPP_STATUS_OK_CONFLICTING are successes in which the server may have
  // ignored or replaced options, so such a job goes on.
  if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
    const std::string error = LastCupsError("Cannot create print job");
    cleanup();
    throw EGeneralError(error);
  }

  const std::string docName = std::filesystem::path(request.file).filename().string();
  // The final 1 marks this as the job's last document, so the server does not wait for more.
  // HTTP_STATUS_CONTINUE means that it is ready for the data.
  if (cupsStartDestDocument(http, dest.dest, info, jobId, docName.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
      HTTP_STATUS_CONTINUE) {
    const std::string error = LastCupsError("Cannot send print document");
    // The job exists by now, so it is cancelled rather than left without a document.
    cupsCancelDestJob(http, dest.dest, jobId);
    cleanup();
    throw EGeneralError(error);
  }
  char buffer[65536];
  bool written = true;
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and ends the loop, but its bytes are still sent: 150000
    // bytes go out as 65536, 65536 and 18928.
    const std::streamsize got = in.gcount();
    if (got > 0 && cupsWriteRequestData(http, buffer, static_cast<size_t>(got)) != HTTP_STATUS_CONTINUE) {
      written = false;
      break;
    }
  }
  const ipp_status_t finished = cupsFinishDestDocument(http, dest.dest, info);
  if (!written || finished > IPP_STATUS_OK_CONFLICTING) {
    const std::string error = LastCupsError("Cannot send print document");
    cleanup();
    throw EGeneralError(error);
  }
  cleanup();
  spdlog::info("printed {} to {} as job {}", request.file, request.printer, jobId);
}

void TPrinters::PrintPDFOnPool(TPdfPrintJob request, TPrintDone done, std::shared_ptr<IMainLoop> mainLoop) {
  if (!mainLoop) mainLoop = IMainLoop::Default();
  // The task owns the request, the callback and the loop, since the caller may have returned long
  // before it runs.
  TTaskPool::Queue([request = std::move(request), done = std::move(done), mainLoop = std::move(mainLoop)] {
    std::string errorText;
    try {
      PrintPDF(request);
    } catch (const std::exception& e) {
      errorText = e.what();
    }
    mainLoop->Post([done, errorText] {
      if (done) done(errorText);
    });
  });
}

}  // namespace vel
