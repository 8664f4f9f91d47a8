/*
 * Saves a design document only when the database lacks it or holds an older one. The stored copy
 * is fetched first, because its version decides whether to save and its revision is needed to
 * replace it.
 */
#include "documents/DesignInstall.h"

#include "common/Str.h"
#include "couch/CouchErrors.h"

namespace vel {

namespace {

constexpr std::string_view kDesignPrefix = "_design/";

}  // namespace

bool InstallDesignDocument(ICouchDB& client, const std::string& dbName, const TDesignDoc& design) {
  if (!design._id.starts_with(kDesignPrefix) || design._id.size() == kDesignPrefix.size())
    throw EGeneralError("Not a design document id: " + design._id);
  const std::string name = design._id.substr(kDesignPrefix.size());

  TJson stored;
  try {
    // Only "not found" counts as missing; other client errors leave the function before anything
    // is written.
    stored = client.GetDesignDocument(dbName, name);
  } catch (const ECouchError_NotFound&) {
    stored = nullptr;
  }

  std::string storedRev;
  if (stored.is_object()) {
    const auto version = stored.find("version");
    // An equal version also stops the save: with design version 3, a stored 3 or 4 is left alone
    // and a stored 2 is replaced. Changed scripts therefore reach existing databases only with a
    // raised version.
    if (version != stored.end() && version->is_number() && version->get<double>() >= design.version) return false;
    storedRev = stored.value("_rev", std::string());
  }

  TDesignDoc fresh = design;
  // Overwrites any revision the caller's design carried. When nothing is stored it is empty, and
  // ToJson then omits "_rev" so that a new document is created.
  fresh._rev = storedRev;
  TJson doc = ToJson(fresh);
  client.SaveDocument(dbName, doc);
  return true;
}

}  // namespace vel
