// The command service: report printing and the mail settings' test mail.
#include <fmt/format.h>
#include <gdk/gdk.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "common/JsonMembers.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "shell/Desktop.h"
#include "shell/FileDialogs.h"
#include "shell/commands/RevealFile.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/ReportPrinting.h"
#include "shell/service/PrivateFile.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "shell/service/TrackedTasks.h"
#include "tasks/ParallelSendTestMail.h"

namespace vel {

namespace {

// Keeps the mail password in the installation's settings file (readable by
// the user only) and in the settings in force; an empty password removes it
// from both. The file's other members stay.
void StoreMailPassword(const std::string& password) {
  // A missing file is no error: the object stays empty and the write below creates the file.
  const std::string path = TSettings::FilePath();
  TJson file = TJson::object();
  if (std::ifstream in(path); in) {
    // Parsing without exceptions yields a discarded value for broken text, which is not an object.
    // Throwing here, before the write, keeps a damaged file from being replaced by one that holds
    // nothing but the password.
    file = TJson::parse(in, nullptr, false);
    if (!file.is_object()) throw EGeneralError("The settings file " + path + " cannot be read");
  }
  if (password.empty())
    file.erase("mail_password");
  else
    file["mail_password"] = password;
  // The file comes before the settings in force: if writing throws, the old password stays in
  // both.
  WritePrivateFile(path, file.dump(2) + "\n");
  // The settings in force are copied, changed and set again as a whole, never edited in place.
  SystemSettings settings = *TSettings::Get();
  settings.mailPassword = password;
  TSettings::Set(std::move(settings));
}

}  // namespace

// What printing and test mails keep between calls. The service holds it through a shared pointer
// so that a mail handler can keep a weak one and notice when it is gone.
struct TReportServer::TPrintParts {
  std::unique_ptr<TReportPrinting> printing;
  // The platform's save dialog, made on first use when there is a display.
  std::unique_ptr<IFileDialogs> dialogs;
  // Test mails on their way.
  TTrackedTasks mailTasks;
  // The last test mail: "none", "sending", "done" or "failed", with the
  // server's reply or the reason, and whether its new password was stored.
  std::string testState = "none";
  std::string testAnswer;
  bool testPasswordKept = false;
};

void TReportServer::ConstructPrint() {
  FPrint = std::make_shared<TPrintParts>();
  TReportPrintingHost host;
  // These callbacks read the service's members when they are called, not now, so a changed job or
  // configuration is seen without building the host again.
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

void TReportServer::DestroyPrint() {
  // The mail tasks are ended while the parts that track them still exist. The check allows a call
  // without ConstructPrint before it, or a second call.
  if (FPrint) EndTrackedTasks(FPrint->mailTasks, kTaskEndLimit, "test mail");
  FPrint.reset();
}

void TReportServer::MoveMailPasswordToSettings() {
  // This is a reference, so clearing it further down empties the member of the configuration
  // document itself.
  std::string& stored = FDataStore.configDoc.smtp_password;
  if (stored.empty()) return;
  try {
    // An earlier version kept it in the configuration document.
    if (TSettings::Get()->mailPassword.empty()) StoreMailPassword(stored);
    // Reached only when the password is in the settings. If storing it throws, the configuration
    // keeps its copy and a later call can try again.
    stored.clear();
    if (FConfigWritable) SaveConfig();
    spdlog::info("The mail password was moved from the configuration to the settings file");
  } catch (const std::exception& e) {
    spdlog::error("The mail password could not be moved to the settings file: {}", e.what());
  }
}

// Starts one test mail and answers at once with the state "sending". The outcome comes later
// through the finish handler, which updates the parts and broadcasts that the test is over.
TJson TReportServer::SendTestMail(const std::string& payload) {
  if (FPrint->testState == "sending") throw EGeneralError("A test mail is already being sent");
  const TJson settings = TJson::parse(payload);
  if (!settings.is_object()) throw EGeneralError("The mail settings are no JSON object");
  // The typed password is taken out of the settings and travels as a parameter of its own. An
  // empty one means the stored password is used.
  const std::string typed = jsonmember::Text(settings, "password");
  TJson forTask = settings;
  forTask.erase("password");
  const std::string password = typed.empty() ? TSettings::Get()->mailPassword : typed;
  // The state is set before the start, so a second request is refused from here on. If the start
  // throws, the catch below puts it back to "none"; otherwise later tests would stay blocked.
  FPrint->testState = "sending";
  FPrint->testAnswer.clear();
  FPrint->testPasswordKept = false;
  // A status that arrives after DestroyPrint finds no parts and is dropped before the handler
  // touches the service.
  std::weak_ptr<TPrintParts> weakParts = FPrint;
  auto finish = [this, weakParts, typed](const TJson& status) {
    const auto parts = weakParts.lock();
    if (!parts) return;
    if (IsTaskError(status)) {
      parts->testState = "failed";
      parts->testAnswer = TaskFailureText(status);
    } else if (IsTaskDone(status)) {
      parts->testState = "done";
      parts->testAnswer = jsonmember::Text(status, "answer");
      // A typed password is stored only after the mail went through, so a mistyped one does not
      // replace a working one. If storing fails, the test counts as "failed" although the mail was
      // sent, and the answer gives the reason.
      if (!typed.empty()) {
        try {
          StoreMailPassword(typed);
          parts->testPasswordKept = true;
        } catch (const std::exception& e) {
          parts->testState = "failed";
          parts->testAnswer = std::string("The mail password was not stored: ") + e.what();
        }
      }
    } else {
      // A status that is neither an error nor the end changes nothing and is not broadcast.
      return;
    }
    Broadcast(std::string(broadcast::kTestMailDone));
  };
  try {
    StartTrackedStatusTask(FPrint->mailTasks, std::make_shared<TParallelSendTestMail>(),
                           {{"Settings", TTaskValue(WriteJson(forTask))}, {"Password", TTaskValue(password)}},
                           std::move(finish), FOptions.mainLoop, false);
  } catch (...) {
    FPrint->testState = "none";
    throw;
  }
  return GetMailState();
}

TJson TReportServer::GetMailState() const {
  // The page learns whether a password is stored, not the password itself.
  return {{"password_stored", !TSettings::Get()->mailPassword.empty()},
          {"test",
           {{"state", FPrint->testState}, {"answer", FPrint->testAnswer}, {"password_kept", FPrint->testPasswordKept}}}};
}

TJson TReportServer::RemoveMailPassword() {
  // The empty text makes StoreMailPassword erase the member from the file and clear it in the
  // settings in force.
  StoreMailPassword("");
  spdlog::info("The stored mail password was removed");
  return GetMailState();
}

void TReportServer::PrintReports(const std::string& payload) { FPrint->printing->PrintReports(payload); }

void TReportServer::CancelPrint() { FPrint->printing->CancelPrint(); }

std::vector<std::string> TReportServer::GetPrinters() const { return TReportPrinting::GetPrinters(); }

}  // namespace vel
