/*
 * Posts a batch of documents to a database's _bulk_docs with new_edits set to false, so the server
 * stores the revisions the documents carry rather than giving out new ones. The constructor fixes
 * the server address and builds the HTTP client that later Load calls share. Load reports failure
 * by EGeneralError, from the HTTP status first and then from the refusals listed in the answer.
 */
#include "couch/CouchBulkLoader.h"

#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "couch/CustomIndy.h"

namespace vel {

TCouchBulkLoader::TCouchBulkLoader(const std::string& rootAddress) : root_(rootAddress) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
  const auto settings = TSettings::Get();
  http_ = std::make_unique<TCustomIndy>(settings->databaseUser, settings->databasePassword);
}

// Defined here because the header just declares TCustomIndy, and unique_ptr needs the complete
// type to delete it.
TCouchBulkLoader::~TCouchBulkLoader() = default;

void TCouchBulkLoader::Load(const std::string& dbName, const TJson& docs) {
  if (docs.empty()) return;
  THttpRequest request;
  request.method = "POST";
  request.url = root_ + TCouchDBIndy::EncodeComponent(dbName) + "/_bulk_docs";
  request.body = WriteJson(TJson{{"docs", docs}, {"new_edits", false}});
  request.hasBody = true;
  request.contentType = "application/json";
  const THttpResponse response = http_->Request(request);
  if (response.status >= 400) {
    const TJson error = TJson::parse(response.body, nullptr, false);
    const std::string reason = error.is_object() && error.contains("reason") && error["reason"].is_string()
                                   ? error["reason"].get<std::string>()
                                   : response.body;
    throw EGeneralError(response.statusLine + ": " + reason);
  }
  // With new_edits=false the server answers only the documents it refused.
  const TJson answer = TJson::parse(response.body, nullptr, false);
  if (!answer.is_array()) return;
  for (const auto& entry : answer) {
    if (!entry.is_object() || !entry.contains("error")) continue;
    const auto text = [&](const char* key) {
      return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
    };
    // Stops at the first refusal; the documents the server accepted from the same batch stay
    // stored.
    throw EGeneralError("The document " + text("id") + " was refused: " + text("error") + " " + text("reason"));
  }
}

}  // namespace vel
