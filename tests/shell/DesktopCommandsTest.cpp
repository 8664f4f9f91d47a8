// The desktop natives reach the window commands the program gives the
// command service, and fail as page errors without a main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/Desktop.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/service/ActiveMonitorStore.h"
#include "shell/service/WindowCommands.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {
namespace {

// Calls natives by name, as the page does, and checks where they end up. Call sends a name and
// JSON arguments through DispatchNative to the report server, which passes window commands on to
// the TWindowCommands it was given. This store records the chosen monitor in place of real
// settings.
class RecordingMonitorStore : public IActiveMonitorStore {
 public:
  int Configured() const override { return 0; }
  void Store(int monitorIndex) override { stored.push_back(monitorIndex); }
  std::vector<int> stored;
};

class DesktopCommandsTest : public ReportServerFixture {
 protected:
  // The page's answer to one call.
  std::string Call(const std::string& name, const std::string& argumentsJson) {
    TNativeServices services;
    services.reportServer = service.get();
    services.errors = &service->Errors();
    std::string answer;
    // The answer is read as soon as the dispatch returns, so the callback has to run before that;
    // otherwise Call returns an empty text.
    DispatchNative(NativeTable(), name, TJson::parse(argumentsJson), services,
                   [&](const std::string& value) { answer = value; });
    return answer;
  }
};

TEST_F(DesktopCommandsTest, MonitorChoiceGoesToTheWindowCommandsAndNoWindowIsAnError) {
  TReportServer& server = MakeService();
  TDesktop desktop(/*headless=*/true);
  RecordingMonitorStore store;
  // There is no window and the desktop is headless, so only the store can show an effect.
  TWindowCommands commands(nullptr, desktop, store, {});
  server.SetWindowCommands(&commands);

  Call("SetActiveMonitor", "[2]");
  EXPECT_EQ(store.stored, std::vector<int>{2});
  EXPECT_EQ(Call("TestAnything", "[]"), Call("MinimizeApp", "[]"));

  // With the commands removed, the native leaves an error whose content is its own name, while
  // GetLocalIP, which needs no window, still answers.
  server.SetWindowCommands(nullptr);
  Call("MinimizeApp", "[]");
  EXPECT_EQ(TJson::parse(server.GetLastError())["content"], "MinimizeApp");
  EXPECT_FALSE(Call("GetLocalIP", "[]").empty());
}

}  // namespace
}  // namespace vel::test
