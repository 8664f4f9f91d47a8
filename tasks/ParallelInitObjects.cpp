/*
 * Runs a fixed table of load steps in order and puts each result on currentStatus under the step's
 * key. The steps turn view rows into an object keyed by name, so the page can look a document up
 * directly. The first step that throws ends the task with its own error text, and later steps are
 * not run.
 */
#include "tasks/ParallelInitObjects.h"

#include <spdlog/spdlog.h>

#include <functional>

#include "documents/PressDoc.h"
#include "tasks/JobDatabases.h"
#include "tasks/TargetsetStore.h"

namespace vel {

TJson TParallelInitObjects::ObjectsByKey(const TJson& rows) {
  TJson objects = TJson::object();
  for (const TJson& row : rows) {
    const auto key = row.find("key");
    if (key == row.end() || key->is_null()) continue;
    // A key that is not text is named by its JSON form, so the number 12 becomes "12".
    const std::string name = key->is_string() ? key->get<std::string>() : WriteJson(*key);
    if (name.empty()) continue;
    // Of rows with the same key the last one wins; a row without "doc" gives null.
    objects[name] = row.value("doc", TJson());
  }
  return objects;
}

TJson TParallelInitObjects::ConfigView(const std::string& view, const std::string& database) {
  // The query is started anew before its parameter is added, and GetView then uses it; keep the
  // three calls together.
  FCouch->StartQuery();
  FCouch->AddQueryParam("include_docs", "true");
  return FCouch->GetView(database, "config", view);
}

void TParallelInitObjects::Start() {
  const TTaskParameters& params = Parameters();
  if (!params.Exists("DatabaseName")) {
    SetError("parameters-invalid");
    return;
  }
  FDBName = params["DatabaseName"].AsString();
  const std::string only = params["LoadOnly"].AsString();

  // The load is held as a function, so a kind that is not wanted costs no query.
  struct TStep {
    bool wanted;
    const char* key;
    const char* error;
    std::function<TJson()> load;
  };
  const TStep steps[] = {
      {true, "presses", "Error loading presses",
       [this] {
         TJson presses = ObjectsByKey(ConfigView("presses", FDBName));
         // Through the press record, so that every press has all its fields.
         for (auto& [name, doc] : presses.items()) doc = ToJson(FromJson<TPressDoc>(doc));
         return presses;
       }},
      {true, "targetsets", "Error loading targetsets",
       [this] { return ObjectsByKey(targetsetstore::AllTargetsets(*FCouch).value); }},
      {only.empty() || only == "spot_targetsets", "spot_targetsets", "Error loading spot targetsets",
       [this] { return ObjectsByKey(ConfigView("targetsets", kSpotsDB)); }},
      {only.empty() || only == "scoring", "scoring", "Error loading scoring",
       [this] { return ObjectsByKey(ConfigView("scoring", FDBName)); }},
      {only.empty() || only == "automatch", "automatch", "Error loading automatch",
       [this] { return ObjectsByKey(ConfigView("automatch", FDBName)); }},
  };
  // With "LoadOnly" as "scoring" this runs presses, targetsets and scoring, in that order.
  for (const TStep& step : steps) {
    if (!step.wanted) continue;
    try {
      currentStatus[step.key] = step.load();
    } catch (const std::exception& e) {
      // The page shows the short text; the reason goes to the log.
      spdlog::error("{}: {}", step.error, e.what());
      SetError(step.error);
      return;
    }
  }
  SetStatus("done");
}

}  // namespace vel
