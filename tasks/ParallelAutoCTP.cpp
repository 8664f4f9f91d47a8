/*
 * Walks the schedule in array order and reports the first entry that is due and has jobs. Start
 * turns an entry's window into a start text; ExportedInWindow puts it to the export log and
 * SelectJobs to the jobs index, both through the key range of AddWindowRange. SelectMeasurements
 * then reads the database of each job found. All of these queries go through the one client
 * FCouch, each opened by StartQuery before its parameters are added.
 */
#include "tasks/ParallelAutoCTP.h"

#include <algorithm>
#include <set>

#include "common/DateTime.h"
#include "common/JsonMembers.h"
#include "common/Str.h"
#include "tasks/ParallelExportCTP.h"

namespace vel {

namespace {

constexpr const char* kJobDesign = "job";
constexpr const char* kJobsDesign = "jobs";
constexpr const char* kCtpDesign = "ctp";

// A number member, or a number written as text; `fallback` otherwise.
double NumberOf(const TJson& object, const char* name, double fallback) {
  return jsonmember::Number(object, name, fallback);
}

std::string TextOf(const TJson& object, const char* name) { return jsonmember::Text(object, name); }

bool FlagOf(const TJson& object, const char* name) {
  if (!object.is_object()) return false;
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The start of the entry's window: "every" days or weeks before now; now for
// any other unit.
TDateTime WindowStart(const TJson& entry, TDateTime now) {
  // TDateTime counts in days, so 2 "weeks" give now - 14 and half a day is twelve hours. Without
  // "every" the window starts at now.
  const std::string unit = TextOf(entry, "every_what");
  const double every = NumberOf(entry, "every", 0);
  if (unit == "days") return now - every;
  if (unit == "weeks") return now - 7 * every;
  return now;
}

// The range [press, targetset, from] .. [press, targetset, {}] of a view
// keyed by press, target set and time.
void AddWindowRange(ICouchDB& client, const TJson& entry, const std::string& fromText) {
  // A missing press or target set is searched as "", not as a wildcard. CouchDB sorts objects
  // after strings, so {} as the last key part closes the range above every time text.
  const TJson press = entry.value("press", TJson(""));
  const TJson targetset = entry.value("targetset", TJson(""));
  client.AddQueryParam("startkey", WriteJson(TJson::array({press, targetset, fromText})));
  client.AddQueryParam("endkey", WriteJson(TJson::array({press, targetset, TJson::object()})));
}

}  // namespace

void TParallelAutoCTP::Start() {
  const TTaskParameters& params = Parameters();
  const TJson config = TJson::parse(params["Config"].AsString());
  FJobsDB = params["JobsDB"].AsString();
  const std::int64_t runImmediately = params["RunIndexImmediately"].AsInt64();
  // Any negative number becomes -1, the one value that means "go by the schedule", and large ones
  // are capped so that the cast cannot wrap: -7 gives -1, 5000000000 gives 2147483647. The status
  // carries the number as it was given.
  FRunImmediately = static_cast<std::int32_t>(std::clamp<std::int64_t>(runImmediately, -1, INT32_MAX));
  currentStatus["run_immediately"] = runImmediately;
  // Read once, so that all entries are measured against the same instant.
  const TDateTime now = Now();

  TJson result = TJson::object();
  if (config.is_array()) {
    for (std::size_t j = 0; j < config.size(); ++j) {
      const TJson& entry = config[j];
      // An index beyond the end of the array matches no entry: the loop runs out and the task
      // still ends in "done" with an empty result.
      const bool candidate = FRunImmediately >= 0 ? j == static_cast<std::size_t>(FRunImmediately)
                                                  : FlagOf(entry, "enabled");
      if (!candidate) continue;
      const std::string fromText = TStr::GetISODate(WindowStart(entry, now), false);
      // With an index given, the log is not even asked. Otherwise one logged export in the window
      // is enough to pass the entry over.
      if (FRunImmediately < 0 && ExportedInWindow(entry, fromText)) continue;
      TJson jobs = SelectJobs(entry, fromText);
      // An entry without jobs would end the cycle here and keep the entries
      // after it from ever being exported: the next one is tried.
      if (jobs.empty()) continue;
      result = std::move(jobs);
      currentStatus["targetset"] = entry.value("targetset", TJson(""));
      // The whole entry goes into the status, so the owner learns which one was chosen without
      // repeating the search. The break below limits a run to one entry.
      currentStatus["auto_config"] = entry;
      break;
    }
  } else {
    throw EGeneralError("The export schedule is no JSON array");
  }
  currentStatus["result"] = result;
  SetStatus("done");
}

bool TParallelAutoCTP::ExportedInWindow(const TJson& entry, const std::string& fromText) {
  FCouch->StartQuery();
  AddWindowRange(*FCouch, entry, fromText);
  // Only the existence of a row matters, so one is enough.
  FCouch->AddQueryParam("limit", "1");
  return !FCouch->GetView(kCtpExportDB, kCtpDesign, "log").empty();
}

TJson TParallelAutoCTP::SelectJobs(const TJson& entry, const std::string& fromText) {
  FCouch->StartQuery();
  AddWindowRange(*FCouch, entry, fromText);
  // The rows are held here in full because the loop below starts new queries on the same client.
  const TJson rows = FCouch->GetView(FJobsDB, kJobsDesign, "ctp");
  TJson jobs = TJson::object();
  for (const TJson& row : rows) {
    const std::string job = TextOf(row, "value");
    if (job.empty()) continue;
    // Keyed by job name: a job with several rows in the window appears once, its measurements read
    // again and overwritten. A job without measurements stays in the result with an empty array.
    jobs[job] = SelectMeasurements(entry, job);
  }
  return jobs;
}

TJson JobMeasurementNumbers(ICouchDB& couch, const std::string& job, std::set<std::int64_t>* deletedOut) {
  // Every measurement of the job; deleted ones are marked with web speed -1.
  couch.StartQuery();
  const TJson measurementRows = couch.GetView(job, kJobDesign, "measurements");
  TJson numbers = TJson::array();
  std::set<std::int64_t> deleted;
  for (const TJson& row : measurementRows) {
    if (!row.contains("key") || !row["key"].is_number()) continue;
    // Read as a double, so a key written as 12.0 also counts and becomes 12.
    const std::int64_t number = static_cast<std::int64_t>(row["key"].get<double>());
    // A row without a value or without "ws" counts as speed 0 and is kept.
    if (NumberOf(row.value("value", TJson::object()), "ws", 0) == -1) {
      deleted.insert(number);
      continue;
    }
    numbers.push_back(number);
  }
  // Replaces what the caller's set held before; it does not add to it.
  if (deletedOut) *deletedOut = std::move(deleted);
  return numbers;
}

TJson TParallelAutoCTP::SelectMeasurements(const TJson& entry, const std::string& job) {
  const TJson status = FCouch->GetDocument(job, "status");
  std::set<std::int64_t> deleted;
  // Reads the whole job even when the list is rebuilt below, because the side view is filtered
  // with the deleted numbers found here.
  TJson numbers = JobMeasurementNumbers(*FCouch, job, &deleted);
  if (!FlagOf(entry, "skip_make_ready")) return numbers;

  // Only the sheets from the OK sheet or the production sheet on, whichever
  // came later, side by side; a side without either contributes nothing.
  numbers = TJson::array();
  const std::pair<const char*, std::pair<const char*, const char*>> sides[] = {
      {"Front", {"ok_sheet_number_front", "production_number_front"}},
      {"Back", {"ok_sheet_number_back", "production_number_back"}}};
  for (const auto& [side, members] : sides) {
    // A missing number counts as 0. OK sheet 120 and production 150 start at 150; OK sheet 120
    // alone starts at 120; neither gives 0 and the side is skipped.
    const double first = std::max(NumberOf(status, members.first, 0), NumberOf(status, members.second, 0));
    if (first <= 0) continue;
    FCouch->StartQuery();
    // The range runs from [side, first], inclusive, to [side, {}], which sorts after every number
    // of that side.
    FCouch->AddQueryParam("startkey", WriteJson(TJson::array({side, static_cast<std::int64_t>(first)})));
    FCouch->AddQueryParam("endkey", WriteJson(TJson::array({side, TJson::object()})));
    for (const TJson& row : FCouch->GetView(job, kJobDesign, "measurements_side")) {
      const auto key = row.find("key");
      if (key == row.end() || !key->is_array() || key->size() < 2 || !(*key)[1].is_number()) continue;
      const std::int64_t number = static_cast<std::int64_t>((*key)[1].get<double>());
      // Front numbers come first, then back ones; the list is not sorted or checked for duplicates
      // across the sides.
      if (!deleted.count(number)) numbers.push_back(number);
    }
  }
  return numbers;
}

}  // namespace vel
