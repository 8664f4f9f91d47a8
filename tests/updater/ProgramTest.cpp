// The program Update itself, headless, with its folders taken from the
// environment the way a user's session gives them.
#include <chrono>
#include <thread>

#include "common/ChildProcess.h"
#include "tests/updater/UpdateFixture.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Runs the built updater as a child process and judges it by what a user would see: its output,
// its exit code and the files and database records it leaves behind. Each test prepares the
// folders through UpdateFixture, then Run points the child at them purely through environment
// variables.
class Program : public UpdateFixture {
 protected:
  // The arguments follow --headless, so an empty list starts the program with that flag alone, and
  // {"2024-10"} names the update to install.
  ChildResult Run(const std::vector<std::string>& arguments) {
    // The documents folder comes from the XDG user-dirs file; the rest from
    // the XDG variables and the program's own ones.
    temp.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    const auto& server = TestDbServer::Shared();
    // The settings file carries only the server's address; the password travels separately in
    // VELMORA_DB_PASSWORD below.
    temp.Write("settings.json", TJson{{"database_url", server.Url()}}.dump());
    ChildCommand command;
    command.argv = {VEL_UPDATE_PROGRAM, "--headless"};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.environment = {{"HOME", temp / "home"},
                           {"XDG_CONFIG_HOME", temp / "config"},
                           {"XDG_DATA_HOME", folders.dataHome},
                           {"XDG_RUNTIME_DIR", folders.lockFolder},
                           {"VELMORA_APP_FOLDER", folders.app},
                           {"VELMORA_SETTINGS", temp / "settings.json"},
                           {"VELMORA_DB_PASSWORD", server.Password()}};
    return RunAndCapture(command, std::chrono::seconds(60));
  }

  static bool WaitForFile(const std::string& path) {
    // At most 100 rounds of 50 ms, so about 5 seconds; the loop ends as soon as the file appears.
    for (int i = 0; i < 100 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
  }
};

TEST_F(Program, WithoutAnUpdateIdItOnlyTellsWhereToStartIt) {
  const auto result = Run({});
  EXPECT_EQ(result.output, "Run the update procedure from inside Velmora applications.\n");
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a child ended
  // by a signal fails the check.
  EXPECT_TRUE(WIFEXITED(result.exitStatus) && WEXITSTATUS(result.exitStatus) == 0);
}

TEST_F(Program, InstallsTheAnnouncedPackageAndStartsTheApplication) {
  temp.Write("opt/velmora/velmora-report", "old program");
  // The new program is a script marked 0755, which must still be executable after it has replaced
  // the old file. It writes its marker to a relative path.
  WritePackage("2024-10", ZipBuilder()
                              .File("config.json", Config())
                              .File("manifest.json", R"({"files": [{"source": "velmora-report", "target": "{app}"}]})")
                              .File("velmora-report", "#!/bin/sh\necho started > marker.txt\n", 0755));
  // The announcement puts a document into velmora-updates, whose removal is checked after the run.
  Announce("2024-10");

  const auto result = Run({"2024-10"});

  EXPECT_EQ(result.output, "Processing update...\nUpdate installed, restarting...\n");
  EXPECT_TRUE(WIFEXITED(result.exitStatus) && WEXITSTATUS(result.exitStatus) == 0) << result.exitStatus;
  EXPECT_FALSE(fs::exists(folders.Updates() + "/2024-10"));
  EXPECT_FALSE(couch->IsDocumentAvailable("velmora-updates", "2024-10"));
  // The marker turns up here only if the program was started with the application folder as its
  // working directory. It is polled for, since the script may still be running when the updater
  // has ended.
  EXPECT_TRUE(WaitForFile(folders.app + "/marker.txt"));
}

TEST_F(Program, AMissingPackageEndsWithAFailure) {
  // No package was written for this id, so the run has to stop with exit code 1.
  const auto result = Run({"absent"});
  EXPECT_EQ(result.output, "Update files not found.\n");
  EXPECT_TRUE(WIFEXITED(result.exitStatus) && WEXITSTATUS(result.exitStatus) == 1);
}

}  // namespace
}  // namespace vel::test
