#pragma once
// The program's browser: a WebKit web view filling a window. Its pages come
// from file URLs with access to every origin (they call the database server
// directly), developer extras on. It opens no context menu and no new window,
// answers authentication challenges by the credential policy and reloads the
// start page when its page process ends unexpectedly.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/host/BrowserView.h"

namespace vel {

class TWebKitView : public IBrowserView {
 public:
  // Cache and website data of every view of the process go below this folder;
  // takes effect for views created afterwards (call it before the first).
  static void SetCacheFolder(const std::string& folder);

  // A new view inside formHost (a GtkContainer, nullptr: not placed). For
  // printing the view takes no keyboard focus.
  TWebKitView(GtkWidget* formHost, bool usedForPrint);
  ~TWebKitView() override;
  TWebKitView(const TWebKitView&) = delete;
  TWebKitView& operator=(const TWebKitView&) = delete;

  void LoadUrl(const std::string& url) override;
  void LoadHome(const std::string& url) override;
  void RunScript(const std::string& script) override;
  void ShowDevTools() override;
  void AddUserScript(const std::string& source, const std::string& allowPattern) override;

  WebKitWebView* View() const { return FView; }

 private:
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  WebKitWebView* FView = nullptr;  // a reference of ours
  std::string FHomeUrl;
};

}  // namespace vel
