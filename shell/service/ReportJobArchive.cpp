// The command service: job archives, job deletion, the jobs trend and the
// scan import queue.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "shell/service/BroadcastIds.h"
#include "shell/FileDialogs.h"
#include "shell/service/ReportServer.h"
#include "tasks/CDMJobsTrend.h"
#include "tasks/ParallelExportJob.h"
#include "tasks/ParallelImportJob.h"
#include "tasks/ParallelUpdateAnyDocument.h"

namespace vel {

namespace {

// The dot belongs to the value, because ExportJob appends it directly to the job name.
constexpr const char* kArchiveExtension = ".qdmarchive";

// Lets ImportJobFile recognise "OLD.COUCH" as well as "old.couch". The lambda takes an unsigned
// char because tolower is undefined for negative char values, which bytes outside ASCII can be.
std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Parsing runs without exceptions. Text that is no JSON object becomes an empty object, so the
// handlers read it as neither an error nor "done" and pass over it.
TJson Status(const std::string& text) {
  TJson status = TJson::parse(text, nullptr, false);
  return status.is_object() ? status : TJson::object();
}

}  // namespace

// rawIds is the JSON text of an array of job ids. After the index has been told to delete them,
// the remembered current job is cleared if it is among them: with "A" current, ["A","B"] clears it
// and ["B"] does not.
void TReportServer::DeleteJobs(const std::string& rawIds) {
  JobsIndex().DeleteJobs(rawIds, FRemoteJobsStore, [this] { ReloadJobsStats(); });
  const std::string& current = FDataStore.currentDoc.currentjob_name;
  if (current.empty()) return;
  const TJson ids = TJson::parse(rawIds, nullptr, false);
  // Text that cannot be parsed is no array either, so the current job then stays as it is.
  if (!ids.is_array() || std::find(ids.begin(), ids.end(), TJson(current)) == ids.end()) return;
  // Empty values remove both fields: the page then shows no current job.
  StartSettingsTask(std::make_shared<TParallelUpdateAnyDocument>(),
                    {{"CouchAddress", TTaskValue(CurrentDocAddress())},
                     {"DatabaseName", TTaskValue(kCentralDB)},
                     {"DocumentName", TTaskValue("current-report")},
                     {"Fields", TTaskValue("currentjob_name|currentjob_db")},
                     {"currentjob_name", TTaskValue("")},
                     {"currentjob_db", TTaskValue("")}},
                    [this](const std::string& text) { CallbackCurrentDoc(text); });
  Broadcast(std::string(broadcast::kClearedCurrentJob));
}

// `done` follows the dialog, not the export: it runs once the user has chosen or cancelled, while
// the outcome of the export reaches the page through messages.
void TReportServer::ExportJob(const std::string& jobName, std::function<void()> done) {
  TFileDialogOptions options;
  options.filters = {{LanguageText("VelmoraMove archived jobs"), "*.qdmarchive"}};
  options.defaultExtension = kArchiveExtension;
  options.overwritePrompt = true;
  options.fileName = jobName + kArchiveExtension;
  // The dialog may answer after the service is gone. The weak pointer is checked before anything
  // is reached through `this`, and in that case `done` is not called either.
  auto chosen = [this, alive = std::weak_ptr<bool>(FSettingsAlive), jobName,
                 done](const std::vector<std::string>& paths) {
    const auto flag = alive.lock();
    if (!flag || !*flag) return;
    // An empty list means that nothing was chosen: no export starts, but `done` still runs.
    if (!paths.empty()) {
      const std::string file = paths.front();
      Broadcast(std::string(broadcast::kSpinShow));
      StartSettingsTask(std::make_shared<TParallelExportJob>(),
                        {{"JobName", TTaskValue(jobName)}, {"FileName", TTaskValue(file)}},
                        [this, file](const std::string& text) {
                          const TJson status = Status(text);
                          // The spinner goes away on an error or on "done"; a message with another
                          // status leaves it turning.
                          if (status.value("error", false)) {
                            Broadcast(std::string(broadcast::kSpinHide));
                            RaiseError("Error exporting job", status.value("status", ""));
                          } else if (status.value("status", "") == "done") {
                            Broadcast(std::string(broadcast::kSpinHide));
                            if (FRevealFile) FRevealFile(file);
                          }
                        });
    }
    if (done) done();
  };
  try {
    // Thrown into the catch below, so a missing dialog object ends like a dialog that fails to
    // open: the page gets an error and `done` is called.
    if (!FSettingsDialogs) throw EGeneralError("No file dialogs");
    FSettingsDialogs->Save(options, std::move(chosen));
  } catch (const std::exception& e) {
    RaiseError("Error exporting job", e.what());
    if (done) done();
  }
}

// Works like ExportJob with an open dialog, including the check that the service still lives. The
// filter also offers *.couch files, which ImportJobFile then answers with an error message.
void TReportServer::ImportJob(std::function<void()> done) {
  TFileDialogOptions options;
  options.filters = {{LanguageText("VelmoraMove archived jobs"), "*.qdmarchive;*.couch"}};
  auto chosen = [this, alive = std::weak_ptr<bool>(FSettingsAlive), done](const std::vector<std::string>& paths) {
    const auto flag = alive.lock();
    if (!flag || !*flag) return;
    if (!paths.empty()) ImportJobFile(paths.front());
    if (done) done();
  };
  try {
    if (!FSettingsDialogs) throw EGeneralError("No file dialogs");
    FSettingsDialogs->Open(options, std::move(chosen));
  } catch (const std::exception& e) {
    spdlog::error("The import dialog cannot be shown: {}", e.what());
    RaiseDialogError();
    if (done) done();
  }
}

void TReportServer::ImportJobFile(const std::string& path) {
  // A database file of the server the Windows version used: this system's
  // server cannot take it.
  if (LowerExtension(path) == ".couch") {
    // Refused before the spinner is shown, so there is nothing to hide.
    RaiseError("Error importing job", "Archives of the Windows version cannot be imported");
    return;
  }
  Broadcast(std::string(broadcast::kSpinShow));
  StartSettingsTask(std::make_shared<TParallelImportJob>(),
                    {{"FileName", TTaskValue(path)},
                     {"CouchVersion", TTaskValue(CouchVersion())},
                     {"LoggedUser", TTaskValue("")}},
                    [this](const std::string& text) {
                      const TJson status = Status(text);
                      if (status.value("error", false)) {
                        Broadcast(std::string(broadcast::kSpinHide));
                        RaiseError("Error importing job", status.value("status", ""));
                        return;
                      }
                      // Other messages of the task change nothing, and the spinner stays up until
                      // an error or "done" arrives.
                      if (status.value("status", "") != "done") return;
                      Broadcast(std::string(broadcast::kSpinHide));
                      // Set before the message about the created job, since GetNewIndexDoc answers
                      // from this member. A result without "indexDoc" stores an empty object, so
                      // the entry of an earlier job is not handed out again.
                      FIndexDocFreshlyCreated =
                          status.contains("indexDoc") ? status["indexDoc"] : TJson(TJson::object());
                      ReloadJobsStats();
                      ReloadJobs();
                      Broadcast(std::string(broadcast::kCreatedJob));
                    });
}

// The trend object is made on first use. Its callback broadcasts a refresh message; a reader that
// fetches the data in answer passes true, because a reload at that point would lead to the next
// callback and so on in a circle.
std::string TReportServer::GetJobsTrendData(bool calledFromCallback) {
  if (!cdmJobsTrend) {
    cdmJobsTrend = TCDMJobsTrend::Create(
        FRemoteJobsStore, [this](bool isError, const TJson& data) { CallbackCDMJobsTrend(isError, data); },
        FIsRunningRemote, FOptions.mainLoop);
  }
  if (!calledFromCallback) cdmJobsTrend->ReloadData();
  // Returns what the object holds at this moment, as the JSON text of the jobs array, or "[]" when
  // there is none yet.
  const TJson data = cdmJobsTrend->GetData();
  if (data.is_object() && data.contains("jobs") && data["jobs"].is_array()) return WriteJson(data["jobs"]);
  return "[]";
}

void TReportServer::CallbackCDMJobsTrend(bool isError, const TJson& data) {
  if (isError) {
    // Data that is no object takes the same way as a missing "status" and gives an empty error
    // text. A status that is not a string is shown as JSON.
    const auto status = data.is_object() ? data.find("status") : data.end();
    RaiseError("Error on initialization",
               status == data.end() ? std::string() : status->is_string() ? status->get<std::string>() : status->dump());
    return;
  }
  Broadcast(std::string(broadcast::kTrendDataRefresh));
}

}  // namespace vel
