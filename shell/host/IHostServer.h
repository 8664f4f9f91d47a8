#pragma once
// The program-wide services of the command service that do not concern
// reports: ending the program, bringing the window to the front, the version,
// and which database server it talks to.
#include <string>

namespace vel {

class IHostServer {
 public:
  virtual ~IHostServer() = default;
  virtual void QuitApp() = 0;
  virtual void ShowMainWindow() = 0;
  virtual std::string GetAppVersion() = 0;
  virtual int CouchPort() const = 0;
  virtual int CouchVersion() const = 0;
};

}  // namespace vel
