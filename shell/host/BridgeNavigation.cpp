#include "shell/host/BridgeNavigation.h"

#include <spdlog/spdlog.h>

namespace vel {

namespace {

// Decides on the response of every load: the main frame's main resource
// must be one of our pages. A refused response is never shown.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const std::string url = uri ? uri : "";
  if (IsPageWithin(url, *static_cast<const std::string*>(data))) return FALSE;
  spdlog::warn("The browser shows only the program's pages; the page {} is not shown", url);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

bool IsPageWithin(const std::string& url, const std::string& folderPrefix) {
  if (folderPrefix.empty() || url.compare(0, folderPrefix.size(), folderPrefix) != 0) return false;
  // No way up out of the folder, should a URL arrive unnormalised.
  const std::string rest = url.substr(folderPrefix.size(), url.find_first_of("?#") - folderPrefix.size());
  return rest.find("..") == std::string::npos;
}

void KeepMainFrameWithin(WebKitWebView* view, const std::string& folderPrefix) {
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(OnDecidePolicy), new std::string(folderPrefix),
                        +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                        GConnectFlags(0));
}

}  // namespace vel
