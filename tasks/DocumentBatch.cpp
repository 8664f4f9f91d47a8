/*
 * Fetches a set of documents with one request in the constructor and sorts the answer into
 * documents brought and ids known to be gone. Callers then take documents out one at a time, and
 * an id that was not brought falls back to a single read through the same client, which must
 * therefore outlive the batch.
 */
#include "tasks/DocumentBatch.h"

#include <spdlog/spdlog.h>

#include "couch/ICouchDB.h"

namespace vel {

TDocumentBatch::TDocumentBatch(ICouchDB& couch, std::string dbName, const std::vector<std::string>& ids)
    : couch_(couch), dbName_(std::move(dbName)) {
  try {
    couch_.StartQuery();
    couch_.AddQueryParam("include_docs", "true");
    const TJson rows = couch_.PostAllDocs(dbName_, {{"keys", ids}});
    for (const TJson& row : rows) {
      if (!row.is_object() || !row.contains("key") || !row["key"].is_string()) continue;
      const std::string key = row["key"].get<std::string>();
      // A deleted document's row carries a null doc, so it fails this test and is judged below.
      if (row.contains("doc") && row["doc"].is_object()) {
        brought_[key] = row["doc"];
        continue;
      }
      // {"key", "error": "not_found"}, or a deleted document's row
      const bool deleted = row.contains("value") && row["value"].is_object() && row["value"].value("deleted", false);
      if ((row.contains("error") && row["error"] == "not_found") || deleted) missing_.insert(key);
    }
  } catch (const std::exception& e) {
    spdlog::warn("Documents of {} not read together: {}", dbName_, e.what());
  }
}

std::optional<TJson> TDocumentBatch::Take(const std::string& id) {
  const auto found = brought_.find(id);
  if (found == brought_.end()) return std::nullopt;
  // Moving out and erasing means a second request for the same id goes to the server.
  TJson doc = std::move(found->second);
  brought_.erase(found);
  return doc;
}

TJson TDocumentBatch::TakeOrRead(const std::string& id) {
  if (auto doc = Take(id)) return std::move(*doc);
  return couch_.GetDocument(dbName_, id);
}

bool TDocumentBatch::KnownMissing(const std::string& id) const { return missing_.count(id) != 0; }

}  // namespace vel
