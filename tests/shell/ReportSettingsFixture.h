#pragma once
// A started command service in local mode on fresh databases of the dev
// server, for the settings commands: native calls through the program's
// table (answers that come later, after a dialog, included), scripted file
// dialogs and a recorded file manager.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/FileDialogs.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {

class ReportSettingsFixture : public ReportServerFixture {
 protected:
  TReportServer& Start() {
    FreshDatabases(TestDbServer::Shared());
    TReportServer& started = MakeService();
    started.SetSettingsDesktop(dialogs, [this](const std::string& path) { revealed.push_back(path); });
    started.Bootstrap();
    EXPECT_TRUE(messages.empty()) << messages.front();
    loop->RunPending();
    broadcasts.clear();
    return started;
  }

  // A native call; its answer as the bridge sends it ({"r": value}, or {}
  // for undefined) once it is given, which for a dialog command is after
  // the loop ran the dialog's answer.
  std::optional<TJson> Call(const std::string& name, const TJson& arguments = TJson::array()) {
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    std::optional<TJson> answer;
    DispatchNative(NativeTable(), name, arguments, services,
                   [&answer](const std::string& text) { answer = TJson::parse(text); });
    if (!answer) loop->RunUntil([&] { return answer.has_value(); }, std::chrono::seconds(30));
    return answer;
  }
  // The value of a call that answers at once or after its dialog.
  TJson Value(const std::string& name, const TJson& arguments = TJson::array()) {
    const std::optional<TJson> answer = Call(name, arguments);
    if (!answer) {
      ADD_FAILURE() << name << " gave no answer";
      return nullptr;
    }
    return answer->contains("r") ? (*answer)["r"] : TJson();
  }

  bool RunUntilBroadcast(const std::string& id, int count = 1) {
    return loop->RunUntil([&] { return Count(id) >= count; }, std::chrono::seconds(60));
  }
  bool RunUntil(const std::function<bool()>& done) { return loop->RunUntil(done, std::chrono::seconds(60)); }

  TJson LastError() const { return TJson::parse(service->GetLastError()); }
  TJson Central(const std::string& id) const { return Stored(TestDbServer::Shared(), TReportServer::kCentralDB, id); }

  TNativeServices services;
  std::shared_ptr<TScriptedFileDialogs> dialogs = std::make_shared<TScriptedFileDialogs>(loop);
  std::vector<std::string> revealed;
};

}  // namespace vel::test
