// The command service: report printing.
#include <fmt/format.h>
#include <gdk/gdk.h>

#include "common/Str.h"
#include "shell/Desktop.h"
#include "shell/FileDialogs.h"
#include "shell/commands/RevealFile.h"
#include "shell/service/ReportPrinting.h"
#include "shell/service/ReportServer.h"

namespace vel {

struct TReportServer::TPrintParts {
  std::unique_ptr<TReportPrinting> printing;
  // The platform's save dialog, made on first use when there is a display.
  std::unique_ptr<IFileDialogs> dialogs;
};

void TReportServer::ConstructPrint() {
  FPrint = std::make_shared<TPrintParts>();
  TReportPrintingHost host;
  host.jobDatabase = [this] { return FStorage.indexDoc.db_name; };
  host.jobName = [this] { return FStorage.statusDoc.name; };
  host.config = [this] { return FDataStore.configDoc; };
  host.remoteHost = [this] { return FIsRunningRemote; };
  host.translate = [this](const std::string& english) { return LanguageTextOrEmpty(english); };
  host.reportFileName = [this](long long sheetNumber) { return BuildReportFileName(static_cast<int>(sheetNumber)); };
  host.broadcast = [this](const std::string& id) { Broadcast(id); };
  host.raiseError = [this](const std::string& title, const std::string& content) { RaiseError(title, content); };
  // The main window's dialogs; a service without a window makes its own
  // when there is a display.
  host.fileDialogs = [this, parts = FPrint.get()]() -> IFileDialogs* {
    if (FFolderPicker) return FFolderPicker;
    if (!parts->dialogs && gdk_display_get_default()) parts->dialogs = std::make_unique<TGtkFileDialogs>(nullptr);
    return parts->dialogs.get();
  };
  host.revealFile = RevealFile;
  host.openWithDefault = [](const std::string& path) { TDesktop(false).OpenWithDefault(path); };
  host.mainLoop = FOptions.mainLoop;
  FPrint->printing = std::make_unique<TReportPrinting>(std::move(host), taskPrintJob);
}

void TReportServer::DestroyPrint() { FPrint.reset(); }

void TReportServer::PrintReports(const std::string& payload) { FPrint->printing->PrintReports(payload); }

void TReportServer::CancelPrint() { FPrint->printing->CancelPrint(); }

std::vector<std::string> TReportServer::GetPrinters() const { return TReportPrinting::GetPrinters(); }

}  // namespace vel
