#pragma once
// The program's own user-interface pages: every embedded "ui/" file
// ("index.html", its scripts and style sheets). They are written into the ui
// folder when that folder has no start page or has an older or newer one of
// ours (its "velmora-start-page" stamp differs): then every file is written
// again. With the same stamp only files that are missing are written. A
// start page without our stamp is a user interface installed there, and the
// folder stays as it is.
#include <string>

namespace vel {

class TBridgeStartPage {
 public:
  // The stamp in a page's text, "" when it has none.
  static std::string StampOf(const std::string& pageText);
  // Writes the pages into the folder when needed; true when it wrote any.
  // Each file is written beside its place and renamed into it, so a page is
  // never read half written. Raises when the folder cannot be written.
  static bool Install(const std::string& uiFolder);
};

}  // namespace vel
