#pragma once
// The program run inside a test process: its home, runtime, data and
// configuration folders below a temporary folder, a settings file naming the
// test's database server, and the tasks' pauses off (the test turns them
// back on when it ends).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/Settings.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {

inline void UseProgramHome(const TempFolder& home, TestDbServer& db) {
  namespace fs = std::filesystem;
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  for (const auto& [name, value] :
       {std::pair{"HOME", home / "home"}, {"XDG_RUNTIME_DIR", home / "run"}, {"XDG_DATA_HOME", home / "data"},
        {"XDG_CONFIG_HOME", home / "config"}, {"VELMORA_SETTINGS", home / "settings.json"}})
    ::setenv(name, value.c_str(), 1);
  home.Write("settings.json",
             nlohmann::json{{"database_url", db.Url()}, {"database_password", db.Password()}}.dump());
  SystemSettings settings;
  settings.databaseUrl = db.Url();
  settings.databasePassword = db.Password();
  settings.databaseStartCommand = {"/bin/false"};
  TSettings::Set(settings);
  TTaskSettings::SetBodyPauses(false);
  TTaskSettings::SetEndPauses(false);
}

}  // namespace vel::test
