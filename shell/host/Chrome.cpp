#include "shell/host/Chrome.h"

#include <spdlog/spdlog.h>

#include "common/DateTime.h"
#include "shell/host/BridgeNavigation.h"
#include "shell/host/ConsoleLogFile.h"
#include "shell/host/ScriptText.h"
#include "shell/host/WebKitView.h"

namespace vel {

TChrome::TChrome(std::shared_ptr<IMainLoop> mainLoop)
    : FMainLoop(mainLoop ? std::move(mainLoop) : IMainLoop::Default()),
      FMainThread(std::this_thread::get_id()),
      FActiveChrome(std::make_shared<TViewSlot>()) {}

TChrome::~TChrome() = default;

void TChrome::SetCacheFolder(const std::string& folder) { TWebKitView::SetCacheFolder(folder); }

namespace {

// The allow-list pattern for the pages of a folder: its file URL (encoded
// the way the browser writes page URLs) followed by "*".
std::string FolderPattern(const std::string& folder) {
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  std::string pattern = uri ? uri : "file://" + folder;
  g_free(uri);
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  return pattern + "*";
}

}  // namespace

void TChrome::SetExtensionFolder(const std::string& folder) {
  FExtensionFolder = folder;
  if (!FExtensionFolder.empty() && FExtensionFolder.back() != '/') FExtensionFolder += '/';
}

void TChrome::CreateBrowser(GtkWidget* formHost, bool usedForPrint) {
  FreeBrowser();
  auto view = std::make_shared<TWebKitView>(formHost, usedForPrint);
  // The program's browser shows only the pages that get the registered
  // scripts.
  if (!FExtensionFolder.empty()) {
    std::string prefix = FolderPattern(FExtensionFolder);
    prefix.pop_back();  // the pattern's "*"
    KeepMainFrameWithin(view->View(), prefix);
  }
  UseBrowser(view);
}

void TChrome::UseBrowser(std::shared_ptr<IBrowserView> view) {
  if (view) {
    for (const auto& source : FExtensions) view->AddUserScript(source, FolderPattern(FExtensionFolder));
  }
  std::lock_guard lock(FActiveChrome->mutex);
  FActiveChrome->view = std::move(view);
}

void TChrome::FreeBrowser() { UseBrowser(nullptr); }

bool TChrome::HasBrowser() const { return Active() != nullptr; }

std::shared_ptr<IBrowserView> TChrome::Active() const {
  std::lock_guard lock(FActiveChrome->mutex);
  return FActiveChrome->view;
}

void TChrome::GoHome(const std::string& startURL, int port) {
  std::string url = startURL;
  if (const auto at = url.find(":PORT/"); at != std::string::npos)
    url.replace(at, 6, ":" + std::to_string(port) + "/");
  if (auto view = Active()) view->LoadHome(url);
}

void TChrome::GoURL(const std::string& url) {
  if (auto view = Active()) view->LoadUrl(url);
}

void TChrome::ShowDevTools() {
  if (auto view = Active()) view->ShowDevTools();
}

void TChrome::RunScript(std::string script) {
  if (std::this_thread::get_id() == FMainThread) {
    if (auto view = Active()) view->RunScript(script);
    return;
  }
  // The browser belongs to the main thread. The posted work finds the browser
  // that is active when it runs, or none once the host is gone.
  std::weak_ptr<TViewSlot> slot = FActiveChrome;
  FMainLoop->Post([slot, script = std::move(script)] {
    auto held = slot.lock();
    if (!held) return;
    std::shared_ptr<IBrowserView> view;
    {
      std::lock_guard lock(held->mutex);
      view = held->view;
    }
    if (view) view->RunScript(script);
  });
}

void TChrome::ConsoleLog(const std::string& messageText) {
  if (!HasBrowser()) return;
  RunScript("console.warn(" + JsStringLiteral(messageText) + ")");
  try {
    TConsoleLogFile::Append(FBasePath + "console.log", messageText);
  } catch (const std::exception& e) {
    spdlog::error("Cannot write to console.log file: {}", e.what());
  }
}

void TChrome::Commit(const std::string& commitName, const std::string& payload) {
  if (!HasBrowser()) return;
  // The page receives JSON text: the member name is written as a JSON string,
  // the payload (itself JSON text) as it is.
  const std::string name = nlohmann::json("commit_obj_" + commitName)
                               .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  RunScript("window.postMessage(" + JsStringLiteral("{" + name + ":" + payload + "}") + ", \"*\")");
}

void TChrome::Broadcast(const std::string& messageId) {
  if (!HasBrowser()) return;
  RunScript("window.postMessage(" + JsStringLiteral(messageId) + ", \"*\")");
}

void TChrome::RecordEvent(const std::string& eventName) {
  char text[64];
  const std::tm tm = ToTm(DecodeDateTime(Now()));
  std::strftime(text, sizeof text, "%x %X", &tm);
  ConsoleLog(eventName + ": " + text);
}

void TChrome::RegisterExtension(const std::string& jsCode) {
  FExtensions.push_back(jsCode);
  if (auto view = Active()) view->AddUserScript(jsCode, FolderPattern(FExtensionFolder));
}

void TChrome::SetBaseRoamingPath(const std::string& path) {
  FBasePath = path;
  if (FBasePath.empty() || FBasePath.back() != '/') FBasePath += '/';
}

TJson TChrome::AsJSONObject() const {
  TJson object = TJson::object();
  object["FBasePath"] = FBasePath;
  return object;
}

std::string TChrome::AsJSON(bool ident, bool /*universalTime: no date-times to write*/) const {
  return AsJSONObject().dump(ident ? 2 : -1);
}

}  // namespace vel
