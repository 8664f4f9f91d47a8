/*
 * Runs the requested upgrade steps inside one task. Start parses the request, goes through
 * StepNames and hands each listed step to RunStep between two status reports. MoveTargetsets joins
 * target sets and ink targets in memory, writes those the target-set database lacks and marks the
 * configuration document last, so the mark is never set before the save has returned. Failures
 * travel up as exceptions, gaining a prefix at each level, and Start turns them into the task's
 * error.
 */
#include "tasks/ParallelUpgradeFromV3.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "couch/CouchErrors.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

constexpr const char* kTestStep = "test-wait";

// Covers the codes 1 to 32. The test c > 0 keeps bytes of multi-byte UTF-8 characters, negative
// where char is signed, from counting as blanks.
bool IsBlank(char c) { return c > 0 && c <= ' '; }

// The sizes must be compared first, because std::equal is given no end for b. The casts are needed
// since tolower is undefined for negative char values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Gives an empty string for a missing member and for one that is not text, so callers need only
// one test.
std::string TextMember(const TJson& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

const std::vector<std::string>& TParallelUpgradeFromV3::StepNames() {
  static const std::vector<std::string> steps = {"V3-database", "shards",     "min-max-L", "rgb-codes",
                                                 "scoring-ids", "targetsets", kTestStep};
  return steps;
}

// Empty names are kept: a "b,c",,d gives four names, namely a, then b,c as one name, an empty one
// and d. An empty name matches no step, so Start passes over it.
std::vector<std::string> TParallelUpgradeFromV3::SplitTaskNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    std::string name;
    if (text[at] == '"') {
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          // A doubled quote is taken as one character and the name goes on: "a""b" gives a"b. A
          // quote that is never closed takes the rest of the text.
          if (at + 1 < text.size() && text[at + 1] == '"') {
            name += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        name += text[at++];
      }
    } else {
      while (at < text.size() && !IsBlank(text[at]) && text[at] != ',') name += text[at++];
    }
    names.push_back(name);
    skipBlanks();
    if (at < text.size() && text[at] == ',') {
      ++at;
      if (at == text.size()) names.emplace_back();  // a trailing comma ends with an empty name
      skipBlanks();
    }
  }
  return names;
}

void TParallelUpgradeFromV3::Start() {
  TParallelBase::Start();
  try {
    const TTaskParameters& params = Parameters();
    configDocId = params["DocId"].AsString();
    const std::vector<std::string> tasks = SplitTaskNames(params["Tasks"].AsString());
    // The outer loop runs over the known steps, so order and repeats in the request have no
    // effect: "test-wait,targetsets,targetsets" runs targetsets once and then test-wait. Unknown
    // names are ignored.
    for (const std::string& step : StepNames()) {
      const bool listed =
          std::any_of(tasks.begin(), tasks.end(), [&](const std::string& name) { return SameIgnoringCase(name, step); });
      if (!listed) continue;
      currentStatus["starting"] = step;
      SetStatus("starting");
      RunStep(step);
      // Not reached when RunStep throws, so a failed step is never reported as finished.
      SetStatus("step-finished");
    }
  } catch (const std::exception& e) {
    spdlog::error("Data upgrade failed: {}", e.what());
    SetError(e.what());
    return;
  }
  Pause(std::chrono::milliseconds(1000));
  SetStatus("done");
}

// A step without a branch here returns at once, and Start still reports it as started and
// finished.
void TParallelUpgradeFromV3::RunStep(const std::string& step) {
  if (step == "targetsets") {
    MoveTargetsets();
  } else if (step == kTestStep) {
    Pause(std::chrono::milliseconds(5000));
  }
}

// Copies only; the source documents stay in the central database. The nested try blocks build the
// message, so a failed read arrives as "Error upgrading targetsets: Error reading config
// inktargets: " plus the reason.
void TParallelUpgradeFromV3::MoveTargetsets() {
  try {
    // The target sets by id, each with its ink targets under "inks".
    TJson moved = TJson::object();
    try {
      FCouch2->StartQuery();
      // Without this option CouchDB's view rows carry no "doc", and the loop would skip them all.
      FCouch2->AddQueryParam("include_docs", "true");
      for (const auto& row : FCouch2->GetView(kCentralDB, "config", "targetsets")) {
        const auto doc = row.find("doc");
        if (doc == row.end() || !doc->is_object()) continue;
        TJson copy = *doc;
        if (!copy.contains("inks") || copy["inks"].is_null()) copy["inks"] = TJson::object();
        // The revision belongs to the central database; a new document in another database has to
        // be saved without one.
        copy.erase("_rev");
        moved[TextMember(*doc, "_id")] = std::move(copy);
      }
      FCouch2->StartQuery();
      FCouch2->AddQueryParam("include_docs", "true");
      // Must follow the first query, since ink targets are attached to sets already in moved.
      for (const auto& row : FCouch2->GetView(kCentralDB, "config", "inktargets")) {
        const auto doc = row.find("doc");
        if (doc == row.end() || !doc->is_object() || TextMember(*doc, "type") != "inktarget") continue;
        const std::string targetsetId = TextMember(*doc, "targetset_id");
        const std::string colorId = TextMember(*doc, "color_id");
        // An ink target of no moved target set would become a document
        // without id or type.
        if (!moved.contains(targetsetId) || colorId.empty()) {
          spdlog::warn("Ink target {} belongs to no target set that is moved; it stays behind",
                       TextMember(*doc, "_id"));
          continue;
        }
        TJson copy = *doc;
        // Inside a set the colour is the key: color_id "cyan" of set "s1" lands in
        // moved["s1"]["inks"]["cyan"]. A later ink target with the same pair replaces the earlier
        // one.
        copy["_id"] = colorId;
        copy.erase("_rev");
        moved[targetsetId]["inks"][colorId] = std::move(copy);
      }
    } catch (const std::exception& e) {
      throw EGeneralError(std::string("Error reading config inktargets: ") + e.what());
    }

    try {
      const std::string targetsetsDB = targetsetstore::kTargetsetsDB;
      if (!FCouch2->IsDatabaseAvailable(targetsetsDB)) {
        try {
          FCouch2->CreateDatabase(targetsetsDB);
        } catch (const ECouchError_DbExists&) {
          // created meanwhile
        }
      }
      // Documents already there are kept as they are: an earlier run moved
      // them, or they were made there since.
      TJson keys = TJson::array();
      for (const auto& [id, doc] : moved.items()) keys.push_back(id);
      std::set<std::string> present;
      if (!keys.empty()) {
        // CouchDB answers unknown keys with a row that has no "value", and deleted documents with
        // "deleted" true. Both count as absent, so those sets are saved.
        for (const auto& row : FCouch2->PostAllDocs(targetsetsDB, {{"keys", keys}})) {
          const auto value = row.find("value");
          if (value == row.end() || !value->is_object() || value->value("deleted", false)) continue;
          present.insert(TextMember(row, "id"));
        }
      }
      TJson docs = TJson::array();
      for (const auto& [id, doc] : moved.items()) {
        if (present.count(id) == 0) docs.push_back(doc);
      }
      FCouch2->SaveBulk(targetsetsDB, docs);
    } catch (const std::exception& e) {
      throw EGeneralError(std::string("Error saving new targesets: ") + e.what());
    }

    // An empty id would read the database's own description as a document.
    if (configDocId.empty()) throw EGeneralError("No configuration document was named");
    // Read just before the save, so the document goes back with its current revision and its other
    // fields intact.
    TJson config = FCouch2->GetDocument(kCentralDB, configDocId);
    config["upgraded_targetsets_moved"] = true;
    FCouch2->SaveDocument(kCentralDB, config);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error upgrading targetsets: ") + e.what());
  }
}

}  // namespace vel
