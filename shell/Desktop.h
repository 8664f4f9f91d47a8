#pragma once
// The desktop's file manager and default programs: show a file in its folder
// and open a file or web address with the program the desktop associates
// with it. Without a desktop (headless runs) both are only logged. Main
// thread only.
#include <chrono>
#include <string>

namespace vel {

class TDesktop {
 public:
  // How long the file manager may take to answer before the folder is
  // opened instead.
  static constexpr std::chrono::milliseconds kRevealLimit{2000};

  explicit TDesktop(bool headless) : FHeadless(headless) {}

  // Asks the file manager (D-Bus org.freedesktop.FileManager1.ShowItems) to
  // show the file selected in its folder, without waiting for it. When no
  // file manager answers within kRevealLimit, or it fails, the file's folder
  // is opened with the default program instead.
  void RevealInFolder(const std::string& filePath) const;
  // Opens a file path or a URL ("scheme://...") with its default program;
  // throws EGeneralError when the desktop cannot open it.
  void OpenWithDefault(const std::string& pathOrUrl) const;

  // The file URI of a path, made absolute (blanks, "#" and non-ASCII escaped).
  static std::string FileUri(const std::string& filePath);

 private:
  bool FHeadless;
};

}  // namespace vel
