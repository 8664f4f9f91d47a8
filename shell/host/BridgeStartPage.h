#pragma once
// The program's own minimal start page ("index.html": name, version, the
// errors it announces, Quit). It is written into the ui folder when that
// folder has no start page or has an older or newer one of ours (its
// "velmora-start-page" stamp differs); a start page without our stamp is a
// user interface installed there and stays.
#include <string>

namespace vel {

class TBridgeStartPage {
 public:
  // The stamp in a page's text, "" when it has none.
  static std::string StampOf(const std::string& pageText);
  // Writes the page into the folder when needed; true when it wrote it.
  // Raises when the folder cannot be written.
  static bool Install(const std::string& uiFolder);
};

}  // namespace vel
