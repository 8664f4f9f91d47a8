#pragma once
// What the browser host needs of one browser: load a page, run a script in
// its main frame, open the developer tools, add a script to the pages it
// loads. The program's browser is a WebKit web view; tests and headless runs
// can put a recording stand-in in its place. Main thread only.
#include <string>

namespace vel {

class IBrowserView {
 public:
  virtual ~IBrowserView() = default;
  // Loads the url in the main frame.
  virtual void LoadUrl(const std::string& url) = 0;
  // Loads the start page; the browser goes back to it when its page process
  // ends unexpectedly.
  virtual void LoadHome(const std::string& url) = 0;
  // Runs the script in the main frame; its result is not awaited.
  virtual void RunScript(const std::string& script) = 0;
  virtual void ShowDevTools() = 0;
  // Injects the source at document start into top-frame pages whose URL
  // matches the pattern ("file:///folder/*").
  virtual void AddUserScript(const std::string& source, const std::string& allowPattern) = 0;
};

}  // namespace vel
