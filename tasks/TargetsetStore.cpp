/*
 * Looks up target sets in two databases in a fixed order and returns the answer together with the
 * name of the database that gave it. A not-found error or an empty array from the first leads on
 * to the second, while other errors from the first go straight to the caller. The remaining
 * functions turn a file into an array of documents and a CIELAB aim into the screen colour fields
 * of an ink target.
 */
#include "tasks/TargetsetStore.h"

#include <fmt/format.h>

#include "colour/Colors.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"
#include "tasks/JobDatabases.h"

namespace vel::targetsetstore {

namespace {

TJson TargetsetRowsByName(ICouchDB& couch, const std::string& database, const std::string& name) {
  couch.StartQuery();
  // A view key is JSON, so the name Gold has to be sent with its quotes, as "Gold".
  couch.AddQueryParam("key", WriteJson(TJson(name)));
  return couch.GetView(database, "config", "targetsets");
}

}  // namespace

TFound ReadWithFallback(const std::function<TJson(const char* database)>& read) {
  try {
    TJson found = read(kTargetsetsDB);
    // Only an empty array counts as nothing found; any other value, even null, is returned as the
    // answer.
    if (!(found.is_array() && found.empty())) return {kTargetsetsDB, std::move(found)};
  } catch (const ECouchError_NotFound&) {
    // not there (or no such database): the previous generation's place
  }
  return {kCentralDB, read(kCentralDB)};
}

TFound FindTargetsetsByName(ICouchDB& couch, const std::string& name) {
  return ReadWithFallback([&](const char* db) { return TargetsetRowsByName(couch, db, name); });
}

TFound AllTargetsets(ICouchDB& couch) {
  const auto rows = [&couch](const std::string& database) {
    couch.StartQuery();
    couch.AddQueryParam("include_docs", "true");
    return couch.GetView(database, "config", "targetsets");
  };
  try {
    TJson found = rows(kTargetsetsDB);
    // Stricter than ReadWithFallback: an answer that is not an array also leads on to the central
    // database.
    if (found.is_array() && !found.empty()) return {kTargetsetsDB, std::move(found)};
  } catch (const ECouchError_NotFound&) {
    // No target-set database (or view) yet: the central database has them.
  }
  return {kCentralDB, rows(kCentralDB)};
}

bool DocumentExists(ICouchDB& couch, const std::string& id) {
  return couch.IsDocumentAvailable(kTargetsetsDB, id) || couch.IsDocumentAvailable(kCentralDB, id);
}

TFound ReadTargetset(ICouchDB& couch, const std::string& id) {
  return ReadWithFallback([&](const char* db) { return couch.GetDocument(db, id); });
}

TJson ReadDocumentsFile(const std::string& path) {
  const std::string text = TStr::ReadUnicodeSafe(path);
  TJson docs;
  try {
    docs = TJson::parse(text);
  } catch (const TJson::exception& e) {  // not JSON, or a number out of range
    throw EGeneralError(fmt::format("Invalid targetset file {}: {}", path, e.what()));
  }
  // An exported target set is one document; the shipped files are lists.
  if (docs.is_object()) return TJson::array({std::move(docs)});
  if (!docs.is_array())
    throw EGeneralError(fmt::format(
        "Invalid targetset file {}: it holds neither a target set nor a list of target sets and ink targets", path));
  return docs;
}

TDisplayColour DisplayColourOf(const TJson& labTarget) {
  // Each component is checked by itself, so [50, 10] reads as L 50, a 10, b 0, and null reads as
  // 0, 0, 0.
  const auto value = [&labTarget](std::size_t i) {
    if (!labTarget.is_array() || i >= labTarget.size() || !labTarget[i].is_number()) return 0.0;
    return labTarget[i].get<double>();
  };
  const TLAB lab{value(0), value(1), value(2)};
  const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ(lab));
  // The comparison is strict: an L of exactly 80 still gets white text.
  return {{rgb.R, rgb.G, rgb.B}, fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B), lab.L > 80 ? "#000000" : "#FFFFFF"};
}

void SetDisplayColour(TJson& inkTarget, const TDisplayColour& colour) {
  inkTarget["rgb"] = colour.rgb;
  inkTarget["hex"] = colour.hex;
  inkTarget["hex_text"] = colour.hex_text;
}

}  // namespace vel::targetsetstore
