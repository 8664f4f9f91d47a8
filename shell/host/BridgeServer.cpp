#include "shell/host/BridgeServer.h"

#include <libsoup/soup.h>
#include <spdlog/spdlog.h>
#include <sys/random.h>

#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>

#include "shell/commands/NativeDispatch.h"
#include "shell/host/BridgeScript.h"

namespace vel {

namespace {

constexpr const char* kTokenHeader = "X-Bridge-Token";
constexpr const char* kCallHeader = "X-Bridge-Call";
constexpr std::size_t kMaxCallId = 128;
// How much of a refused request's body is read so that it can be answered.
constexpr std::size_t kRefusedBodyRead = 64 * 1024;
const std::string kPending = R"({"pending":true})";
const std::string kUndefined = "{}";

std::string RandomToken() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No random bytes for the page bridge's token");
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char c : bytes) {
    token += hex[c >> 4];
    token += hex[c & 15];
  }
  return token;
}

// Compares without stopping at the first difference.
bool SameSecret(const char* given, const std::string& expected) {
  if (!given || std::strlen(given) != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

bool HeaderIs(SoupMessageHeaders* headers, const char* name, const std::string& expected) {
  const char* value = soup_message_headers_get_one(headers, name);
  return value && expected == value;
}

bool BodyTooLarge(SoupMessageHeaders* headers) {
  return soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
         soup_message_headers_get_content_length(headers) > static_cast<goffset>(TBridgeServer::kMaxBody);
}

void Respond(SoupServerMessage* msg, const std::string& json) {
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, json.data(), json.size());
}

void Refuse(SoupServerMessage* msg) {
  soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
  soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
}

}  // namespace

struct TBridgeServer::TImpl : std::enable_shared_from_this<TImpl> {
  // A request held back until its call's answer comes or the hold limit.
  struct THeld {
    TImpl* owner;
    std::string callId;
    SoupServerMessage* msg;  // a reference of ours
    guint timer = 0;
  };
  struct TCall {
    std::optional<std::string> answer;
    gint64 finishedAt = 0;
    // The page has had the answer: its text is freed, the id stays until
    // the sweep so that the call is not run again under it.
    bool freed = false;
  };

  std::span<const TNativeRow> table;
  TNativeServices& services;
  SoupServer* server = nullptr;
  int port = 0;
  std::string token = RandomToken();
  std::string expectedHost;
  std::map<std::string, TCall> calls;
  std::list<THeld> held;

  TImpl(std::span<const TNativeRow> t, TNativeServices& s) : table(t), services(s) {}

  void Listen() {
    server = soup_server_new("server-header", nullptr, nullptr);
    g_signal_connect(server, "request-started", G_CALLBACK(OnRequestStarted), this);
    soup_server_add_handler(server, nullptr, OnRequest, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      const std::string why = error ? error->message : "?";
      if (error) g_error_free(error);
      throw std::runtime_error("The page bridge cannot listen: " + why);
    }
    GSList* uris = soup_server_get_uris(server);
    if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port <= 0) throw std::runtime_error("The page bridge has no port");
    expectedHost = "127.0.0.1:" + std::to_string(port);
  }

  ~TImpl() {
    for (auto& h : held) {
      g_source_remove(h.timer);
      Refuse(h.msg);
      soup_server_message_unpause(h.msg);
      g_object_unref(h.msg);
    }
    held.clear();
    if (server) {
      soup_server_disconnect(server);
      g_object_unref(server);
    }
  }

  // Method, Host, Origin, token and a declared length are checked as soon as
  // the headers are read. The server would still read the body of a refused
  // request before answering: past a few kilobytes the connection is dropped
  // instead. Any body, chunked ones too, is counted as it comes and the
  // connection dropped when it passes the limit.
  static void OnRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer data) {
    g_signal_connect(msg, "got-headers", G_CALLBACK(OnGotHeaders), data);
    g_signal_connect(msg, "got-chunk", G_CALLBACK(OnGotChunk), data);
  }
  static void OnGotHeaders(SoupServerMessage* msg, gpointer data) {
    if (!static_cast<TImpl*>(data)->HeadersAllowed(msg)) Refuse(msg);
  }
  static void OnGotChunk(SoupServerMessage* msg, GBytes*, gpointer) {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    const bool refused = soup_server_message_get_status(msg) == SOUP_STATUS_FORBIDDEN;
    if (!body || static_cast<std::size_t>(body->length) <= (refused ? kRefusedBodyRead : kMaxBody)) return;
    soup_message_body_truncate(body);
    Refuse(msg);
    if (GSocket* socket = soup_server_message_get_socket(msg)) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }

  bool HeadersAllowed(SoupServerMessage* msg) const {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    if (std::strcmp(soup_server_message_get_method(msg), SOUP_METHOD_POST) != 0) return false;
    if (!SameSecret(soup_message_headers_get_one(headers, kTokenHeader), token)) return false;
    if (!HeaderIs(headers, "Host", expectedHost)) return false;
    if (!HeaderIs(headers, "Origin", "file://")) return false;
    return !BodyTooLarge(headers);
  }

  bool Allowed(SoupServerMessage* msg) const {
    if (soup_server_message_get_status(msg) == SOUP_STATUS_FORBIDDEN) return false;
    if (!HeadersAllowed(msg)) return false;
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    return !body || static_cast<std::size_t>(body->length) <= kMaxBody;
  }

  static void OnRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    static_cast<TImpl*>(data)->Handle(msg, path ? path : "");
  }

  void Handle(SoupServerMessage* msg, const std::string& path) {
    if (!Allowed(msg)) {
      Refuse(msg);
      return;
    }
    SweepAnswers();
    if (path.rfind("/call/", 0) == 0) {
      const char* id = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), kCallHeader);
      const std::string callId = id ? id : "";
      if (callId.empty() || callId.size() > kMaxCallId) {
        Refuse(msg);
        return;
      }
      gchar* name = g_uri_unescape_string(path.c_str() + 6, nullptr);
      const std::string callName = name ? name : "";
      g_free(name);
      Call(msg, callName, callId);
    } else if (path.rfind("/wait/", 0) == 0) {
      Wait(msg, path.substr(6));
    } else {
      Refuse(msg);
    }
  }

  void Call(SoupServerMessage* msg, const std::string& name, const std::string& callId) {
    if (calls.count(callId)) {  // asked twice: the first call's answer
      Wait(msg, callId);
      return;
    }
    FreeAnswersBefore(callId);
    calls[callId];
    TJson arguments = TJson::array();
    if (SoupMessageBody* body = soup_server_message_get_request_body(msg); body && body->length > 0) {
      GBytes* bytes = soup_message_body_flatten(body);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      arguments = TJson::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
      g_bytes_unref(bytes);
      if (!arguments.is_array()) arguments = TJson::array();
    }
    std::weak_ptr<TImpl> self = weak_from_this();
    DispatchNative(table, name, arguments, services, [self, callId](const std::string& answer) {
      if (auto impl = self.lock()) impl->Finish(callId, answer);
    });
    Wait(msg, callId);
  }

  void Wait(SoupServerMessage* msg, const std::string& callId) {
    const auto found = calls.find(callId);
    if (found == calls.end() || found->second.freed) {
      Respond(msg, kUndefined);  // unknown or forgotten: nothing will come
    } else if (found->second.answer) {
      Respond(msg, *found->second.answer);
    } else {
      Hold(msg, callId);
    }
  }

  void Hold(SoupServerMessage* msg, const std::string& callId) {
    g_object_ref(msg);
    soup_server_message_pause(msg);
    held.push_back(THeld{this, callId, msg});
    auto it = std::prev(held.end());
    it->timer = g_timeout_add(static_cast<guint>(kHoldLimit.count() * 1000), OnHoldLimit, &*it);
  }

  static gboolean OnHoldLimit(gpointer data) {
    auto* h = static_cast<THeld*>(data);
    TImpl* owner = h->owner;
    for (auto it = owner->held.begin(); it != owner->held.end(); ++it) {
      if (&*it != h) continue;
      it->timer = 0;
      owner->Release(it, kPending);
      break;
    }
    return G_SOURCE_REMOVE;
  }

  void Release(std::list<THeld>::iterator it, const std::string& answer) {
    if (it->timer) g_source_remove(it->timer);
    Respond(it->msg, answer);
    soup_server_message_unpause(it->msg);
    g_object_unref(it->msg);
    held.erase(it);
  }

  void Finish(const std::string& callId, const std::string& answer) {
    TCall& call = calls[callId];
    call.answer = answer;
    call.finishedAt = g_get_monotonic_time();
    for (auto it = held.begin(); it != held.end();) {
      auto next = std::next(it);
      if (it->callId == callId) Release(it, answer);
      it = next;
    }
  }

  // A call id is "<page>-<number>", numbered from 1 by each page, and a
  // page makes one call at a time: when its call n comes, the page has the
  // answers of its earlier calls, which are freed. The page's last answer
  // stays until its next call or the sweep, as it may still ask for it
  // again after a request that the browser gave up on.
  void FreeAnswersBefore(const std::string& callId) {
    const auto [page, number] = PageAndNumber(callId);
    if (page.empty()) return;
    for (auto it = calls.lower_bound(page); it != calls.end() && it->first.compare(0, page.size(), page) == 0; ++it) {
      const auto [itsPage, itsNumber] = PageAndNumber(it->first);
      if (itsPage != page || itsNumber >= number || !it->second.answer) continue;
      it->second.answer.reset();
      it->second.freed = true;
    }
  }

  // The page part (with its "-") and the number of a call id; an empty page
  // part when the id is not of that form.
  static std::pair<std::string, unsigned long long> PageAndNumber(const std::string& callId) {
    const auto dash = callId.rfind('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= callId.size() || callId.size() - dash > 19)
      return {};
    unsigned long long number = 0;
    for (std::size_t i = dash + 1; i < callId.size(); ++i) {
      if (callId[i] < '0' || callId[i] > '9') return {};
      number = number * 10 + static_cast<unsigned long long>(callId[i] - '0');
    }
    return {callId.substr(0, dash + 1), number};
  }

  void SweepAnswers() {
    const gint64 limit = g_get_monotonic_time() - std::chrono::microseconds(kAnswerKept).count();
    for (auto it = calls.begin(); it != calls.end();) {
      if ((it->second.answer || it->second.freed) && it->second.finishedAt < limit)
        it = calls.erase(it);
      else
        ++it;
    }
  }
};

TBridgeServer::TBridgeServer(std::span<const TNativeRow> table, TNativeServices& services)
    : FImpl(std::make_shared<TImpl>(table, services)) {
  FImpl->Listen();
}

TBridgeServer::~TBridgeServer() = default;

int TBridgeServer::Port() const { return FImpl->port; }

const std::string& TBridgeServer::Token() const { return FImpl->token; }

std::string TBridgeServer::Script() const { return BridgeScript(FImpl->table, FImpl->port, FImpl->token); }

}  // namespace vel
