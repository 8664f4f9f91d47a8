// Bulk saves, users and log-in, purging and replication.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <optional>
#include <thread>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"

namespace vel {

namespace {

// The password a user gets, or logs in with, when none is given.
std::string DefaultUserPassword() {
  std::string password = TSettings::Get()->defaultUserPassword;
  if (password.empty()) throw EGeneralError("No default user password is configured");
  return password;
}

// The kind of failure of one entry of a _bulk_docs answer: CouchDB writes the
// error name as text, some servers write true and the name beside it.
std::string BulkErrorName(const TJson& entry) {
  const TJson& error = entry["error"];
  if (error.is_string()) return error.get<std::string>();
  if (auto name = entry.find("name"); name != entry.end() && name->is_string()) return name->get<std::string>();
  return "error";
}

std::string TextMember(const TJson& object, const char* key) {
  if (auto it = object.find(key); it != object.end() && it->is_string()) return it->get<std::string>();
  return {};
}

// The first "*****" (the server's mask of the password) in a replication URL
// becomes the password.
TJson Unmask(const TJson& url, const std::string& password) {
  if (!url.is_string()) return url;
  std::string text = url.get<std::string>();
  if (auto p = text.find("*****"); p != std::string::npos) text.replace(p, 5, password);
  return text;
}

bool IsStub(const TJson& attachment) { return attachment.is_object() && attachment.value("stub", false) == true; }

// A new document (without a revision: a copy of another) has no
// attachments on the server; stubs of its original's would make the server
// refuse the whole request. Attachments it brings with their data stay.
bool IsNewWithStubs(const TJson& doc) {
  if (!doc.is_object() || (doc.contains("_rev") && !(doc["_rev"].is_string() && doc["_rev"].get<std::string>().empty())))
    return false;
  const auto attachments = doc.find("_attachments");
  return attachments != doc.end() && attachments->is_object() &&
         std::any_of(attachments->begin(), attachments->end(), IsStub);
}

void DropStubs(TJson& doc) {
  TJson& attachments = doc["_attachments"];
  for (auto it = attachments.begin(); it != attachments.end();)
    it = IsStub(*it) ? attachments.erase(it) : std::next(it);
  if (attachments.empty()) doc.erase("_attachments");
}

}  // namespace

void TCouchDBIndy::SaveBulk(const std::string& dbName, const TJson& docs) {
  if (docs.is_null() || docs.empty()) return;
  const std::string relPath = dbName + "/_bulk_docs";
  std::optional<TJson> cleaned;
  if (docs.is_array() && std::any_of(docs.begin(), docs.end(), IsNewWithStubs)) {
    cleaned = docs;
    for (TJson& doc : *cleaned)
      if (IsNewWithStubs(doc)) DropStubs(doc);
  }
  const TJson answer = SendRequest("POST", relPath, WriteJson(TJson{{"docs", cleaned ? *cleaned : docs}}));
  if (!answer.is_array()) return;

  // Every document was tried; report the ones the server refused.
  std::string firstKind, firstReason, ids, details;
  for (const auto& entry : answer) {
    if (!entry.is_object() || !entry.contains("error") || entry["error"] == false) continue;
    const std::string kind = BulkErrorName(entry);
    const std::string id = TextMember(entry, "id");
    std::string reason = TextMember(entry, "reason");
    if (reason.empty()) reason = TextMember(entry, "message");
    if (firstKind.empty()) {
      firstKind = kind;
      firstReason = reason;
    }
    ids += (ids.empty() ? "" : ", ") + id;
    details += fmt::format("{}{} ({}: {})", details.empty() ? "" : ", ", id, kind, reason);
  }
  if (firstKind.empty()) return;
  if (firstKind == "conflict") throw ECouchError_Conflict("Conflict: " + relPath + " " + ids);
  if (firstKind == "forbidden") throw ECouchError_Forbidden(firstReason + " (" + ids + ")");
  throw EGeneralError("Bulk save failed: " + relPath + " " + details);
}

TJson TCouchDBIndy::GetAllUsers() {
  AddQueryParam("startkey", WriteJson("org.couchdb.user"));
  AddQueryParam("include_docs", "true");
  TJson users = TJson::object();
  for (const auto& row : GetAllDocs("_users")) {
    if (!row.is_object()) continue;
    auto doc = row.find("doc");
    if (doc == row.end() || !doc->is_object()) continue;
    if (auto name = doc->find("name"); name != doc->end() && name->is_string()) users[name->get<std::string>()] = *doc;
  }
  return users;
}

void TCouchDBIndy::CreateUser(TJson userDoc) {
  if (!userDoc.is_object()) throw EGeneralError("A user document must be a JSON object");
  if (!userDoc.contains("roles")) userDoc["roles"] = TJson::array();
  userDoc["_id"] = "org.couchdb.user:" + TextMember(userDoc, "name");
  userDoc["type"] = "user";
  if (TextMember(userDoc, "password").empty()) userDoc["password"] = DefaultUserPassword();
  SendRequest("PUT", "_users/" + EncodeComponent(userDoc["_id"].get<std::string>()), WriteJson(userDoc));
}

bool TCouchDBIndy::AuthenticateUser(const std::string& user, const std::string& password) {
  const TJson body{{"name", user}, {"password", password.empty() ? DefaultUserPassword() : password}};
  const TJson answer = SendRequest("POST", "_session", WriteJson(body));
  return answer.is_object() && answer.contains("ok") && answer.at("ok") == true;
}

void TCouchDBIndy::Purge(const std::string& dbName, const TJson& payload) {
  SendRequest("POST", dbName + "/_purge", WriteJson(payload));
}

void TCouchDBIndy::CancelReplications() {
  const TJson tasks = SendRequest("GET", "_active_tasks", {}, TRetry::Once);
  if (!tasks.is_array()) return;
  std::exception_ptr firstFailure;
  for (const auto& task : tasks) {
    if (!task.is_object() || TextMember(task, "type") != "replication") continue;
    const TJson cancel{{"cancel", true},
                       {"continuous", true},
                       {"create_target", true},
                       {"source", Unmask(task.value("source", TJson()), password_)},
                       {"target", Unmask(task.value("target", TJson()), password_)}};
    try {
      SendRequest("POST", "_replicate", WriteJson(cancel));
    } catch (const std::exception&) {
      // The other replications are still cancelled; the first failure is
      // reported at the end.
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

bool TCouchDBIndy::Replicate(const std::string& source, const std::string& destination, bool continuous,
                             bool createTarget, int retries, const std::string& docIds) {
  TJson request{{"source", source}, {"target", destination}, {"continuous", continuous},
                {"create_target", createTarget}};
  if (!docIds.empty()) {
    if (docIds.find(',') == std::string::npos) {
      request["doc_ids"] = TJson::array({docIds});
    } else {
      // A list of quoted ids: "a","b"
      TJson ids = TJson::parse("[" + docIds + "]", nullptr, false);
      if (!ids.is_array()) throw EGeneralError("Invalid list of document ids: " + docIds);
      request["doc_ids"] = std::move(ids);
    }
  }

  // Stop a running replication with the same parameters first.
  request["cancel"] = true;
  try {
    SendRequest("POST", "_replicate", WriteJson(request));
  } catch (const std::exception&) {
    // none was running
  }
  request.erase("cancel");

  const std::string body = WriteJson(request);
  for (int attempt = 0; attempt < retries; ++attempt) {
    bool accepted = false;
    try {
      SendRequest("POST", "_replicate", body);
      accepted = true;
    } catch (const std::exception&) {
      accepted = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (accepted) return true;
  }
  return false;
}

}  // namespace vel
