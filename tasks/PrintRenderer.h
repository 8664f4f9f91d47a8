#pragma once
// The outside page renderer of the report printing task: Node runs our print
// script tools/print/print.js, which drives headless Chromium through
// puppeteer-core. One call renders one page, or counts the pages (page 0).
#include <chrono>
#include <string>

namespace vel {

// What one renderer call needs besides the page number.
struct TPrintRequest {
  std::string appName, db, report, templateName, hostIP;
  int width = 0, height = 0;
  long long number = 0;
  std::string databaseUrl;  // root URL of the server the page reads from
  std::string user, password;
  std::string uiFolder;     // holds the report page "print.html"
  std::string workFolder;   // where page n's "printout_<n>.pdf" is written
};

class TPrintRenderer {
 public:
  // How long one call may take before the renderer is killed.
  static constexpr std::chrono::minutes kPageTimeLimit{5};

  // Looks for Node, the print script with its installed packages and the
  // browser; Complete() tells whether all were found.
  static TPrintRenderer Find();
  bool Complete() const { return !node.empty() && !script.empty() && !browser.empty(); }

  // The browser program: "chromium" looked up in PATH unless set (tests point
  // it at a missing file). Safe from any thread.
  static std::string BrowserSetting();
  static void SetBrowser(const std::string& program);

  // Runs the renderer for one page and returns its answer, trimmed. The
  // account reaches it through its environment only.
  std::string Render(const TPrintRequest& request, int page) const;

  std::string node, script, browser;
};

}  // namespace vel
