// The program with an INI file beside it: a copy of QDReport in a folder of
// its own, started without a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"

// Runs the real program as a child process and judges it from outside, by its exit code, its
// standard error and the files it leaves. The test first fills a temporary folder with the
// settings, a copy of the program and its INI file; RunHeadless then starts the copy with its
// folder variables pointing there and waits for the end. ReadAll fetches the error output
// afterwards.
extern char** environ;

namespace vel::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program headless with the folders below `folder`; its exit code,
// -1 when it ended by a signal or had to be stopped after a generous limit.
int RunHeadless(const TempFolder& folder, const std::string& program) {
  std::vector<std::string> envText;
  // The variables set below are left out of the inherited ones, since a name listed twice leaves
  // open which value counts. The password and display variables are dropped for good, so the
  // password has to come from the settings file.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "XDG_RUNTIME_DIR" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME" &&
        name != "VELMORA_SETTINGS" && name != "VELMORA_DB_PASSWORD" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
      envText.push_back(entry);
  }
  for (const std::string& entry : {"HOME=" + (folder / "home"), "XDG_RUNTIME_DIR=" + (folder / "run"),
                                   "XDG_DATA_HOME=" + (folder / "data"), "XDG_CONFIG_HOME=" + (folder / "config"),
                                   "VELMORA_SETTINGS=" + (folder / "settings.json")})
    envText.push_back(entry);
  // These pointers lead into the strings of envText, so they are collected after its last
  // push_back, which could have moved the strings.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string programCopy = program, headless = "--headless";
  std::vector<char*> argv = {programCopy.data(), headless.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errors = folder / "stderr.txt";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // A program that hangs is killed after 60 seconds and waited for once more, so that no zombie
    // process is left.
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReportServerProgramTest, IniWithoutHostEndsTheHeadlessProgramWithOneAfterInstallingTheLanguageFiles) {
  TempFolder folder;
  fs::create_directories(folder / "run");
  // A runtime folder is expected to be open to its owner alone, while create_directories follows
  // the umask.
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  auto& server = TestDbServer::Shared();
  folder.Write("settings.json", "{\"database_url\": \"" + server.Url() + "\", \"database_password\": \"" +
                                    server.Password() + "\"}");
  const std::string program = folder / "bin/QDReport";
  fs::create_directories(folder / "bin");
  fs::copy_file(QDREPORT_PATH, program);
  // The Remote section has no Host key, so the start-up finds no address and ends with 1, but the
  // language files must be installed by then.
  folder.Write("bin/QDReport.ini", "[Remote]\nAppType=QDMove\n");

  EXPECT_EQ(RunHeadless(folder, program), 1);
  EXPECT_NE(ReadAll(folder / "stderr.txt").find("Remote host address is not available: "), std::string::npos)
      << ReadAll(folder / "stderr.txt");
  EXPECT_TRUE(fs::exists(folder / "home/Documents/ZQ/lang/en.json"));
  EXPECT_TRUE(fs::exists(folder / "home/Documents/ZQ/lang/help_move.json"));
}

}  // namespace
}  // namespace vel::test
