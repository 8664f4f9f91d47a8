#pragma once
// Keeps the program's browser on its own pages: a main-frame load of a page
// outside the ui folder is refused when its response arrives, before it
// shows or any of its scripts run, so no foreign page runs in the view that
// reaches the page bridge with file access. Frames inside our pages are not
// affected.
#include <webkit2/webkit2.h>

#include <string>

namespace vel {

// Whether the url is a page below the folder's URL prefix ("file:///x/ui/").
bool IsPageWithin(const std::string& url, const std::string& folderPrefix);

// Watches the view's main-frame loads for its whole life.
void KeepMainFrameWithin(WebKitWebView* view, const std::string& folderPrefix);

}  // namespace vel
