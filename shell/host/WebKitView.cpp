/*
 * Wraps one WebKit web view and handles the signals that decide what a page may do. All views
 * share one web context, built when the first view is created, so SetCacheFolder has to come
 * before that. Authentication requests are turned into a TAuthChallenge and put to
 * TCredentialPolicy, which either gets them the database account or has them cancelled. LoadHome
 * remembers its URL so that the page can be loaded again after its process has ended.
 */
#include "shell/host/WebKitView.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "common/Settings.h"
#include "shell/host/CredentialPolicy.h"

namespace vel {

namespace {

std::mutex cacheMutex;
std::string cacheFolder;

// One web context for the process, made at the first view with the cache
// folder in force then.
WebKitWebContext* SharedContext() {
  // A function-local static is initialised once, even with several threads, so a folder set later
  // has no effect on the context.
  static WebKitWebContext* context = [] {
    std::string folder;
    {
      // The lock covers only the copy; WebKit is called without holding it.
      std::lock_guard lock(cacheMutex);
      folder = cacheFolder;
    }
    // Without a folder the views use WebKit's default context and its standard directories.
    if (folder.empty()) return webkit_web_context_get_default();
    // A folder "/tmp/c" gives "/tmp/c/" for the cache and "/tmp/c/data" for website data.
    if (folder.back() != '/') folder += '/';
    const std::string data = folder + "data";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-cache-directory", folder.c_str(), "base-data-directory", data.c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so ours can go.
    g_object_unref(manager);
    return made;
  }();
  return context;
}

}  // namespace

void TWebKitView::SetCacheFolder(const std::string& folder) {
  std::lock_guard lock(cacheMutex);
  cacheFolder = folder;
}

TWebKitView::TWebKitView(GtkWidget* formHost, bool usedForPrint) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The context and the content manager are construct-only properties, so they have to be passed
  // here and cannot be set afterwards.
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(),
                                              "user-content-manager", content, nullptr));
  g_object_unref(content);
  // A new widget has a floating reference; sinking it makes it ours, so the view survives its
  // container being destroyed until the destructor releases it.
  FView = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));

  WebKitSettings* settings = webkit_web_view_get_settings(FView);
  // The pages are file URLs that call the database server's HTTP API.
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(FView, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(FView, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(FView, "authenticate", G_CALLBACK(OnAuthenticate), this);
  g_signal_connect(FView, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

  gtk_widget_set_can_focus(widget, !usedForPrint);
  if (formHost) gtk_container_add(GTK_CONTAINER(formHost), widget);
  gtk_widget_show(widget);
}

TWebKitView::~TWebKitView() {
  // The view may live on if its container still holds it, so its signals must no longer point to
  // this object.
  g_signal_handlers_disconnect_by_data(FView, this);
  g_object_unref(FView);
}

void TWebKitView::LoadUrl(const std::string& url) { webkit_web_view_load_uri(FView, url.c_str()); }

void TWebKitView::LoadHome(const std::string& url) {
  FHomeUrl = url;
  LoadUrl(url);
}

void TWebKitView::RunScript(const std::string& script) {
  // Runs asynchronously: with no callback given, neither the script's result nor an error in it
  // comes back here.
  webkit_web_view_evaluate_javascript(FView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void TWebKitView::ShowDevTools() { webkit_web_inspector_show(webkit_web_view_get_inspector(FView)); }

void TWebKitView::AddUserScript(const std::string& source, const std::string& allowPattern) {
  const char* allow[] = {allowPattern.c_str(), nullptr};
  // Injected before the page's own scripts run, in the top frame only, and only on pages whose
  // address matches allowPattern.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(FView), script);
  webkit_user_script_unref(script);
}

gboolean TWebKitView::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no context menu
}

GtkWidget* TWebKitView::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no popup windows (the inspector does not come this way)
}

gboolean TWebKitView::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  TAuthChallenge challenge;
  challenge.host = webkit_authentication_request_get_host(request);
  challenge.port = static_cast<int>(webkit_authentication_request_get_port(request));
  challenge.forProxy = webkit_authentication_request_is_for_proxy(request);
  challenge.isRetry = webkit_authentication_request_is_retry(request);
  if (TCredentialPolicy::AnswersWithDatabaseAccount(challenge)) {
    const auto settings = TSettings::Get();
    // With no persistence WebKit does not store the account, so the current settings are read for
    // each challenge that is answered.
    WebKitCredential* credential = webkit_credential_new(
        settings->databaseUser.c_str(), settings->databasePassword.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
  } else {
    webkit_authentication_request_cancel(request);
  }
  // TRUE tells WebKit the request has been dealt with, so it does not show its own login dialog.
  return TRUE;
}

void TWebKitView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<TWebKitView*>(data);
  spdlog::warn("The page process ended unexpectedly (reason {}); loading the start page again",
               static_cast<int>(reason));
  // Before any LoadHome there is no page to go back to, and the view stays as it is.
  if (!self->FHomeUrl.empty()) self->LoadUrl(self->FHomeUrl);
}

}  // namespace vel
