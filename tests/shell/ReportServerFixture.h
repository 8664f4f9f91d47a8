#pragma once
// A command service for one test: the user's folders in a fresh folder, the
// database settings pointing at a dev server, the INI file beside the
// program in that folder too, broadcasts and start-up messages recorded,
// background results handled on a manual main loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"
#include "shell/host/MainWindow.h"
#include "shell/service/ReportServer.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {

struct RecordingWindow : IMainWindow {
  void CloseWindow() override { ++closed; }
  void BringToFront() override {}
  int closed = 0;
};

class ReportServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    TTaskSettings::SetBodyPauses(false);
    TTaskSettings::SetEndPauses(false);
    TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    UseServer(TestDbServer::Shared());
  }
  void TearDown() override {
    service.reset();
    TTaskSettings::SetRemotePort(5984);
    TTaskSettings::SetRemoteHost("");
    TTaskSettings::SetStartDelay(std::chrono::milliseconds(300));
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetEndPauses(true);
  }

  // The configured database: that server with its account; a start command
  // that fails at once, so no server is ever started for a test.
  static void UseServer(const TestDbServer& server) { UseDatabase(server.Url(), server.Password()); }
  static void UseDatabase(const std::string& url, const std::string& password) {
    SystemSettings settings;
    settings.databaseUrl = url;
    settings.databasePassword = password;
    settings.databaseStartCommand = {"/bin/false"};
    TSettings::Set(settings);
  }

  // Empty databases of the start-up on that server.
  static void FreshDatabases(const TestDbServer& server) {
    TCouchDBIndy client(server.Url());
    for (const char* db : {TReportServer::kCentralDB, TReportServer::kJobsReportDB, "velmora-jobs"}) {
      client.DeleteDatabase(db);
      try {
        client.CreateDatabase(db);
      } catch (const ECouchError_DbExists&) {
        // A late read of an earlier test's background task made it again
        // (the development server creates a database on first use); empty.
      }
    }
  }

  // A server without any of the shared databases, as on a fresh install.
  static void EmptyServer(const TestDbServer& server) {
    TCouchDBIndy client(server.Url());
    for (const char* db : {TReportServer::kCentralDB, TReportServer::kJobsReportDB, "velmora-jobs",
                           "velmora-targetsets", "velmora-spots", "velmora-colors"})
      client.DeleteDatabase(db);
  }

  std::string ProgramIni() const { return home / "program/QDReport.ini"; }
  std::string AppData() const { return home / "data/ZQ/VelmoraReport/"; }
  std::string DocumentsZQ() const { return home / "Documents/ZQ/"; }

  TReportServer& MakeService() {
    service.reset();
    TReportServerOptions options;
    options.programIni = ProgramIni();
    options.broadcast = [this](const std::string& id) {
      broadcasts.push_back(id);
      if (id == "error" && service) raisedErrors.push_back(service->GetLastError());
    };
    options.showMessage = [this](const std::string& text) { messages.push_back(text); };
    options.mainLoop = loop;
    service = std::make_unique<TReportServer>(std::move(options));
    service->SetMainWindow(&window);
    return *service;
  }

  int Count(const std::string& id) const {
    int n = 0;
    for (const auto& b : broadcasts) n += b == id ? 1 : 0;
    return n;
  }

  static TJson Stored(const TestDbServer& server, const std::string& db, const std::string& id) {
    TCouchDBIndy client(server.Url());
    try {
      return client.GetDocument(db, id);
    } catch (const ECouchError_NotFound&) {
      return nullptr;
    }
  }

  TempFolder home;
  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  RecordingWindow window;
  std::vector<std::string> broadcasts;
  // Each raised error as the page reads it when "error" arrives.
  std::vector<std::string> raisedErrors;
  std::vector<std::string> messages;
  std::unique_ptr<TReportServer> service;
};

}  // namespace vel::test
