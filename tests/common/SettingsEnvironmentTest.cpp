// The passwords given in the environment do not stay there for the children.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ChildProcess.h"
#include "common/Settings.h"
#include "tests/common/TempFolder.h"

namespace vel {
namespace {

TEST(SettingsEnvironment, PasswordsLeaveTheEnvironmentOnceRead) {
  test::TempFolder folder;
  const SystemSettings saved = *TSettings::Get();
  ::setenv("VELMORA_SETTINGS", (folder / "settings.json").c_str(), 1);
  ::setenv("VELMORA_DB_PASSWORD", "db-from-env", 1);
  ::setenv("VELMORA_DEFAULT_USER_PASSWORD", "user-from-env", 1);
  TSettings::Reload();
  EXPECT_EQ(std::getenv("VELMORA_DB_PASSWORD"), nullptr);
  EXPECT_EQ(std::getenv("VELMORA_DEFAULT_USER_PASSWORD"), nullptr);
  EXPECT_EQ(TSettings::Get()->databasePassword, "db-from-env");
  EXPECT_EQ(TSettings::Get()->defaultUserPassword, "user-from-env");
  // A reload keeps what was taken.
  TSettings::Reload();
  EXPECT_EQ(TSettings::Get()->databasePassword, "db-from-env");

  ChildCommand command;
  command.argv = {"env"};
  const ChildResult child = RunAndCapture(command, std::chrono::seconds(30));
  EXPECT_EQ(child.output.find("from-env"), std::string::npos) << child.output;

  // A child given a list of what it may see gets only that.
  ::setenv("VEL_TEST_OTHER", "other", 1);
  command.passOnly = {"PATH"};
  command.environment = {{"VEL_TEST_OWN", "own"}};
  const ChildResult limited = RunAndCapture(command, std::chrono::seconds(30));
  EXPECT_NE(limited.output.find("PATH="), std::string::npos) << limited.output;
  EXPECT_NE(limited.output.find("VEL_TEST_OWN=own"), std::string::npos) << limited.output;
  EXPECT_EQ(limited.output.find("VEL_TEST_OTHER"), std::string::npos) << limited.output;
  ::unsetenv("VEL_TEST_OTHER");
  ::unsetenv("VELMORA_SETTINGS");
  TSettings::Set(saved);
}

}  // namespace
}  // namespace vel
