// The browser host's logic against a recording browser: what reaches the
// browser, from which thread, and what reaches the console log file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "shell/host/Chrome.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"
#include "tests/shell/RecordingBrowser.h"

namespace vel::test {
namespace {

// Drives TChrome without a real page: a RecordingBrowser keeps the scripts and calls it is handed,
// and the console log lies in a temporary folder. Calls from the test's own thread reach the
// recorder at once, while scripts from workers wait until RunLoopUntil or RunLoopFor turns the
// main loop. The log is read back whole and split into lines, which shows both its text and
// whether concurrent writes stayed apart.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at line breaks and fails the test if text remains after the last one. "a\nb\n" gives a
// and b with `at` at 4, the size; "a\nb" gives only a, and `at` stays at 2 of 3.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type at = 0;
  for (auto nl = text.find('\n'); nl != std::string::npos; at = nl + 1, nl = text.find('\n', at))
    lines.push_back(text.substr(at, nl - at));
  EXPECT_EQ(at, text.size()) << "the file ends inside a line";
  return lines;
}

class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chrome.SetBaseRoamingPath(folder.Path());
    browser = std::make_shared<RecordingBrowser>();
  }
  TempFolder folder;
  TChrome chrome;
  std::shared_ptr<RecordingBrowser> browser;
};

TEST_F(ChromeTest, WithoutBrowserNothingReachesPageOrFile) {
  // The file exists, so it stays empty for want of a browser and not for want of a file.
  folder.Write("console.log", "");
  chrome.Broadcast("report:updated");
  chrome.Commit("x", "{}");
  chrome.ConsoleLog("nobody listens");
  RunLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadAll(folder / "console.log"), "");
  EXPECT_FALSE(chrome.HasBrowser());
}

TEST_F(ChromeTest, ConsoleLogWritesTheUnescapedTextAsOneLineWhenTheFileExists) {
  chrome.UseBrowser(browser);
  // Without a file the text still goes to the browser, which is why two scripts are expected at
  // the end.
  chrome.ConsoleLog("before the file");
  EXPECT_FALSE(std::ifstream(folder / "console.log").good()) << "the program never creates the file";

  folder.Write("console.log", "");
  chrome.ConsoleLog("say \"hi\" C:\\temp");
  const auto lines = Lines(ReadAll(folder / "console.log"));
  ASSERT_EQ(lines.size(), 1u);
  // The stamp holds milliseconds and an offset from UTC. In the pattern `\\` stands for one
  // backslash, so the file holds the text as it was passed in.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                            R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[-+][0-9]{2}:[0-9]{2}: )"
                            R"(say "hi" C:\\temp$)"));
  ASSERT_EQ(browser->Scripts().size(), 2u);
  // The script, unlike the file, holds the text escaped as a string literal.
  EXPECT_EQ(browser->Scripts()[1], R"(console.warn("say \"hi\" C:\\temp"))");
}

TEST_F(ChromeTest, ConsoleLogFromWorkersPostsScriptsToTheMainThreadAndKeepsLinesWhole) {
  chrome.UseBrowser(browser);
  folder.Write("console.log", "");
  constexpr int kThreads = 8, kLines = 200;
  // Long lines make it likelier that writes from several threads would show up as mixed.
  const std::string payload(300, 'x');
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) chrome.ConsoleLog("worker " + std::to_string(t) + " " + payload);
    });
  for (auto& w : workers) w.join();
  // The main loop has not run since the workers started, so all 1600 scripts are still waiting.
  EXPECT_TRUE(browser->Scripts().empty()) << "scripts from workers wait for the main loop";

  ASSERT_TRUE(RunLoopUntil([&] { return browser->Scripts().size() == kThreads * kLines; }));
  for (const auto id : browser->ScriptThreads()) ASSERT_EQ(id, std::this_thread::get_id());

  const auto lines = Lines(ReadAll(folder / "console.log"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  const std::regex whole(R"(^\S+: worker [0-7] x{300}$)");
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(ChromeTest, ScriptsFromWorkersAfterTheBrowserWentAreDropped) {
  chrome.UseBrowser(browser);
  // The worker is joined before the browser is freed, so its script is already queued and has to
  // be dropped when the loop reaches it.
  std::thread([&] { chrome.Broadcast("late"); }).join();
  chrome.FreeBrowser();
  RunLoopFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(browser->Scripts().empty());
}

TEST_F(ChromeTest, ExtensionScriptsGoToEveryBrowserForTheUiFolderOnly) {
  chrome.SetExtensionFolder("/home/ann marie/.local/share/ZQ/VelmoraReport/ui");
  chrome.RegisterExtension("var early;");
  chrome.UseBrowser(browser);
  chrome.RegisterExtension("var late;");
  EXPECT_THAT(browser->Calls(),
              ::testing::ElementsAre("script file:///home/ann%20marie/.local/share/ZQ/VelmoraReport/ui/* var early;",
                                     "script file:///home/ann%20marie/.local/share/ZQ/VelmoraReport/ui/* var late;"));
}

TEST_F(ChromeTest, GoHomePutsThePortInPlaceOfTheFirstPlaceholder) {
  chrome.UseBrowser(browser);
  // Only the first PORT is replaced, and an address without one passes unchanged.
  chrome.GoHome("http://host:PORT/a:PORT/", 5999);
  chrome.GoHome("file:///ui/index.html#/report/home", 5999);
  EXPECT_THAT(browser->Calls(), ::testing::ElementsAre("home http://host:5999/a:PORT/",
                                                       "home file:///ui/index.html#/report/home"));
}

TEST(ChromeMonitorTest, AnIndexThatIsNoMonitorsMeansMonitorZero) {
  struct Case {
    int requested, count, expected;
  };
  // Valid indexes run from 0 to count - 1: 1 of 2 is kept, while 2 of 2, 5 of 1 and -1 fall back
  // to 0.
  for (const Case c : {Case{0, 1, 0}, Case{5, 1, 0}, Case{-1, 2, 0}, Case{1, 2, 1}, Case{2, 2, 0}})
    EXPECT_EQ(TChrome::MonitorIndexFor(c.requested, c.count), c.expected) << c.requested << " of " << c.count;
}

}  // namespace
}  // namespace vel::test
