/*
 * Locates the programs that page rendering needs and runs them as a child process. Find fills the
 * three paths; Render turns a request into arguments and environment, waits for the child and
 * returns its text. Render does not check the paths, so Complete() has to hold before it is
 * called. The browser setting is shared by all threads under browserMutex, and a change reaches
 * later Find calls, not renderers already made.
 */
#include "tasks/PrintRenderer.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "common/App.h"
#include "common/ChildProcess.h"
#include "common/Encoding.h"
#include "common/ToolFiles.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

std::mutex browserMutex;
std::string browserSetting;  // empty: look up "chromium"

// The file type is tested as well because X_OK also succeeds for folders that may be entered. The
// error_code overload reports a bad path as false and does not throw.
bool IsProgram(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The program as PATH finds it (a name with a "/" is taken as it is); empty
// when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsProgram(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets an empty last entry count: "/bin:" is searched as /bin and then, through the empty
  // entry, as the current folder.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (IsProgram(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // For " ok\n" first is 1 and the last non-blank is 2, so two characters are kept.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// Returns a copy made under the lock, so a later SetBrowser cannot change the text while the
// caller uses it.
std::string TPrintRenderer::BrowserSetting() {
  std::lock_guard lock(browserMutex);
  return browserSetting;
}

void TPrintRenderer::SetBrowser(const std::string& program) {
  std::lock_guard lock(browserMutex);
  browserSetting = program;
}

// Each part is looked up on its own; one that is not found stays empty and does not stop the
// search for the others.
TPrintRenderer TPrintRenderer::Find() {
  TPrintRenderer renderer;
  renderer.node = FindProgram("node");
  // The script is of no use without the package it drives the browser with.
  const std::string script = FindToolFile("print/print.js");
  std::error_code ec;
  if (!script.empty() &&
      fs::is_regular_file(fs::path(script).parent_path() / "node_modules" / "puppeteer-core" / "package.json", ec))
    renderer.script = script;
  const std::string browser = BrowserSetting();
  renderer.browser = FindProgram(browser.empty() ? "chromium" : browser);
  return renderer;
}

std::string TPrintRenderer::Render(const TPrintRequest& request, int page) const {
  // The script receives these by position, so order and count must agree with print.js. Command
  // lines show up in process lists, so the account must stay out of this array.
  const std::vector<std::string> arguments = {script,
                                              request.appName,
                                              request.db,
                                              std::to_string(page),
                                              std::to_string(request.width),
                                              std::to_string(request.height),
                                              request.report,
                                              request.templateName,
                                              request.hostIP,
                                              std::to_string(request.number)};
  ChildCommand command;
  command.argv.push_back(node);
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.workingFolder = request.workFolder;
  // The renderer gets the account through variables of its own and, of this
  // program's environment, only what Node and the browser need to run.
  command.environment = {{"VELMORA_PRINT_USER", request.user},     {"VELMORA_PRINT_PASSWORD", request.password},
                         {"VELMORA_DB_URL", request.databaseUrl},  {"VELMORA_UI", request.uiFolder},
                         {"VELMORA_BROWSER", browser}};
  command.passOnly = {"PATH",     "HOME",           "USER",           "LOGNAME",         "LANG",
                      "LANGUAGE", "LC_ALL",         "LC_CTYPE",       "LC_NUMERIC",      "LC_TIME",
                      "TZ",       "TMPDIR",         "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                      "XDG_DATA_HOME", "FONTCONFIG_FILE", "FONTCONFIG_PATH"};
  const ChildResult result = RunAndCapture(command, kPageTimeLimit);
  // An empty answer can therefore mean a child that did not start as well as one that printed
  // nothing.
  if (!result.started) return {};
  // The output is judged as a whole: one invalid byte makes all of it be read as Windows-1252.
  return Trim(IsValidUtf8(result.output) ? result.output : Windows1252ToUtf8(result.output));
}

}  // namespace vel
