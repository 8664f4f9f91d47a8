/*
 * Averages the measured values of the chosen jobs per process ink and saves the result as a log
 * and, when there is enough data, as an export document for the press and target set. The
 * parameters are checked first; then each job adds one entry per usable ink to a shared aggregate,
 * and the averages over the jobs are formed from it just before writing. Within a job, DeltaE is
 * judged before density, because a sheet refused for its DeltaE is also refused for density. The
 * jobs seen and the sheets accepted are collected in members across all jobs and are needed when
 * the documents are written.
 */
#include "tasks/ParallelExportCTP.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/JsonMembers.h"
#include "common/Rounding.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "tasks/ParallelAutoCTP.h"

namespace vel {

namespace {

constexpr const char* kJobDesign = "job";
// Acceptance limits are inclusive; a value written with the limit's digits
// must not fall out by the last bit of a subtraction.
constexpr double kLimitSlack = 1e-9;

double Round2(double value) { return RoundHalfEven(value, 2); }

// A number member, or a number written as text; `fallback` otherwise.
double NumberOf(const TJson& object, const char* name, double fallback) {
  return jsonmember::Number(object, name, fallback);
}

std::string TextOf(const TJson& object, const char* name) { return jsonmember::Text(object, name); }

// A tone position as the documents write it: a whole number as an integer.
TJson PositionJson(double position) {
  // 50.0 is written as 50, while 2.5 stays a fraction. The bound keeps the cast well inside the
  // 64-bit range.
  if (std::floor(position) == position && std::fabs(position) < 1e15) return static_cast<std::int64_t>(position);
  return position;
}

// The statistics of a grouped row: {"sum", "count"}; false when absent.
bool RowStats(const TJson& row, double& sum, double& count) {
  const auto value = row.find("value");
  if (value == row.end() || !value->is_object()) return false;
  sum = NumberOf(*value, "sum", 0);
  count = NumberOf(*value, "count", 0);
  // A count of zero is refused as well, so callers may divide by the count without a check of
  // their own.
  return count > 0;
}

std::int64_t KeyPart(const TJson& row, std::size_t index) {
  const auto key = row.find("key");
  // A missing or non-numeric key part yields 0 instead of an error.
  if (key == row.end() || !key->is_array() || key->size() <= index || !(*key)[index].is_number()) return 0;
  return static_cast<std::int64_t>((*key)[index].get<double>());
}

// Keeps the order of first appearance, which a set would lose.
void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// Does not return: the exception ends the whole task, so code after a call may rely on the
// condition that was checked.
void TParallelExportCTP::Fail(const std::string& errorId) {
  SetError(errorId);
  throw TTaskStopped{};
}

void TParallelExportCTP::ReadParameters() {
  const TTaskParameters& params = Parameters();
  if (!params.Exists("Raw")) Fail("parameters-invalid");
  bool readable = true;
  try {
    FRaw = TJson::parse(params["Raw"].AsString());
    if (!FRaw.is_object()) throw std::invalid_argument("\"Raw\" is no JSON object");
    for (const auto& [job, numbers] : FRaw.items()) {
      if (!numbers.is_array()) throw std::invalid_argument("the measurements of " + job + " are no array");
      // 3 and 3.0 pass, 3.5 does not; the later casts to an integer therefore cut off no fraction.
      for (const TJson& number : numbers)
        if (!number.is_number() || std::floor(number.get<double>()) != number.get<double>())
          throw std::invalid_argument("a measurement number of " + job + " is no integer");
    }
    FScreening = params["Screening"].AsString();
    // Read for its check only: remote reading is steered by "RemoteIP".
    (void)params["UseRemoteDB"].AsBoolean();
    // Has to happen before the first job is read, since all reading and writing below uses FCouch.
    if (params.Exists("RemoteIP")) ReRootAtRemote(FCouch, params["RemoteIP"].AsString());
    if (params.Exists("AutoConfig")) {
      // Without "AutoConfig" the member keeps its initial value; an empty configuration is what
      // IsValueAccepted takes as a manual export.
      FAutoModeConfig = TJson::parse(params["AutoConfig"].AsString());
      if (!FAutoModeConfig.is_object()) throw std::invalid_argument("\"AutoConfig\" is no JSON object");
    }
  } catch (const std::exception& e) {
    spdlog::warn("CTP export: parameters not readable: {}", e.what());
    readable = false;
  }
  // The flag carries the failure out of the handler, so that Fail throws only after the handler
  // has ended.
  if (!readable) Fail("Cannot process input params");
}

void TParallelExportCTP::Start() {
  ReadParameters();

  TJson exportDoc = TJson::object();
  // Maps each ink to an array with one entry per contributing job. It grows over the jobs, as does
  // inkSet, whereas inkUnits is replaced by each job.
  TJson aggregate = TJson::object();
  TJson inkSet = TJson::object();
  TJson inkUnits = TJson::object();
  for (const auto& [job, numbers] : FRaw.items()) {
    // A job chosen without measurements stands for all of them, as the
    // schedule takes them.
    const TJson chosen = numbers.empty() ? JobMeasurementNumbers(*FCouch, job) : numbers;
    std::vector<std::int64_t> measurementNumbers;
    for (const TJson& number : chosen) measurementNumbers.push_back(static_cast<std::int64_t>(number.get<double>()));
    ExportJob(job, measurementNumbers, exportDoc, aggregate, inkSet, inkUnits);
  }

  if (FRaw.empty()) {
    // Nothing selected: nothing to average and nothing to write.
    currentStatus["export_status"] = "insufficient_data";
  } else {
    WriteDocuments(exportDoc, aggregate, inkUnits);
  }
  currentStatus["inks"] = inkSet;
  SetStatus("done");
}

void TParallelExportCTP::ExportJob(const std::string& job, const std::vector<std::int64_t>& numbers, TJson& exportDoc,
                                   TJson& aggregate, TJson& inkSet, TJson& inkUnits) {
  // Exclusions are kept by ink and sheet number without the job. Sheet 3 refused in one job must
  // not refuse sheet 3 of the next, so they are cleared here.
  FExcludedMeasurements.clear();
  AddOnce(FAllJobs, job);

  // Every job writes these anew: the last job's values stand.
  const TJson press = FCouch->GetDocument(job, "press");
  const TJson targetset = FCouch->GetDocument(job, "targetset");
  const std::string configPress = TextOf(FAutoModeConfig, "press");
  const std::string configTargetset = TextOf(FAutoModeConfig, "targetset");
  const std::string method = TextOf(targetset, "gray_setup");
  exportDoc["press_name"] = configPress.empty() ? TextOf(press, "name") : configPress;
  exportDoc["machine_type"] = press.value("machine_type", TJson(""));
  exportDoc["targetset_name"] = configTargetset.empty() ? TextOf(targetset, "name") : configTargetset;
  exportDoc["method"] = method.empty() ? "TVI" : method;
  exportDoc["timestamp_export"] = TStr::GetISODate(Now(), false);
  exportDoc["screening"] = FScreening;
  exportDoc["type"] = "ctp-export";

  // Overwrites the units of the job before, so WriteDocuments sees those of the last job.
  inkUnits = GetPressInkUnits(press);
  const TJson inkTargets = GetInkTargetsByColor(job);
  TJobTones tones;
  // Read once for the whole job and looked up per sheet and unit below, which saves a request for
  // each ink.
  if (!numbers.empty() && !inkUnits.empty()) tones = ReadJobTones(job);

  for (const auto& [ink, unitJson] : inkUnits.items()) {
    const std::int64_t unit = unitJson.get<std::int64_t>();
    // Noted before any value is checked, so the status also lists inks that end up without an
    // entry.
    inkSet[ink] = true;
    if (numbers.empty()) continue;  // no sheet: no value, no entry
    TJson entry = {{"name", ink}, {"job", job}};

    // The views differ in key order: sheet 7 on unit 2 is [7, 2] for DeltaE and density, but [2,
    // 7] for "print_lab".
    TJson sheetUnitKeys = TJson::array();
    TJson unitSheetKeys = TJson::array();
    for (std::int64_t m : numbers) {
      sheetUnitKeys.push_back({m, unit});
      unitSheetKeys.push_back({unit, m});
    }

    double sum = 0, count = 0;
    for (const TJson& row : PostGroupedView(job, "deltae_avg", sheetUnitKeys)) {
      double rowSum = 0, rowCount = 0;
      if (!RowStats(row, rowSum, rowCount)) continue;
      const std::int64_t m = KeyPart(row, 0);
      // The sheet's mean is judged, but its sum and count are added, so sheets weigh by their
      // number of values. With a limit of 3, a row of sum 6 and count 4 (mean 1.5) is taken and
      // one of sum 5 and count 1 (mean 5) is refused, giving 1.5. Without a limit both count: 11 /
      // 5 = 2.2.
      if (IsValueAccepted(ink, m, "deltaE", 0, rowSum / rowCount)) {
        sum += rowSum;
        count += rowCount;
      } else {
        ExcludeMeasurement(ink, m);
      }
    }
    // 0 stands for no accepted DeltaE and makes the check at the end of the loop drop the entry.
    entry["avg_deltae"] = count > 0 ? Round2(sum / count) : 0.0;

    double densityTarget = 0;
    if (const auto target = inkTargets.find(ink); target != inkTargets.end() && target->is_object())
      densityTarget = NumberOf(target->value("density", TJson::object()), "target", 0);
    // The accumulators are shared with the DeltaE pass and must start again at zero. This pass has
    // to stay after that one, as it relies on the exclusions made there.
    sum = 0;
    count = 0;
    for (const TJson& row : PostGroupedView(job, "density_avg", sheetUnitKeys)) {
      double rowSum = 0, rowCount = 0;
      if (!RowStats(row, rowSum, rowCount)) continue;
      const std::int64_t m = KeyPart(row, 0);
      if (IsValueAccepted(ink, m, "density", densityTarget, rowSum / rowCount)) {
        sum += rowSum;
        count += rowCount;
        // WriteDocuments compares the size of this collection with the required minimum. The job
        // is part of the item because sheet numbers may repeat between jobs.
        FTotalMeasurements.insert({job, m});
      }
    }
    entry["avg_density"] = count > 0 ? Round2(sum / count) : 0.0;

    // CIELAB is never filtered: every sheet's sums count.
    double lab[3] = {0, 0, 0};
    // Counts values, not sheets: a row holds three sums followed by the count they are to be
    // divided by.
    std::int64_t labCount = 0;
    for (const TJson& row : PostGroupedView(job, "print_lab", unitSheetKeys)) {
      const TJson value = row.value("value", TJson());
      // A row with fewer than four members lacks that count and is left out whole.
      if (!value.is_array() || value.size() < 4) continue;
      for (int i = 0; i < 3; ++i) lab[i] += value[i].is_number() ? value[i].get<double>() : 0;
      labCount += value[3].is_number() ? static_cast<std::int64_t>(value[3].get<double>()) : 0;
    }
    if (labCount > 0)
      entry["avg_lab"] = {Round2(lab[0] / labCount), Round2(lab[1] / labCount), Round2(lab[2] / labCount)};

    // Tone values per position over the selected sheets, positions in
    // numeric order. Every tone value is accepted.
    std::map<double, TToneSums> toneSums;
    // The tones cover all sheets of the job, so only the selected ones are picked here. Dividing
    // by the count is possible because ReadJobTones stores no row with a count of zero.
    for (std::int64_t m : numbers) {
      const auto sheet = tones.find({m, unit});
      if (sheet == tones.end()) continue;
      for (const auto& [position, sums] : sheet->second) {
        if (!IsValueAccepted(ink, m, "tvi", 0, sums.sum / sums.count)) continue;
        toneSums[position].sum += sums.sum;
        toneSums[position].count += sums.count;
      }
    }
    TJson avgTvi = TJson::array();
    for (const auto& [position, sums] : toneSums)
      avgTvi.push_back({{"position", PositionJson(position)},
                        {"printed", sums.count > 0 ? Round2(sums.sum / sums.count) : 0.0}});
    entry["avg_tvi"] = avgTvi;

    // An ink without an accepted DeltaE or without tone values contributes
    // nothing.
    if (entry["avg_deltae"].get<double>() > 0 && !avgTvi.empty()) {
      // The array is created only when an entry follows at once, so no ink in the aggregate has an
      // empty list and AggregateInks never divides by zero.
      if (!aggregate.contains(ink)) aggregate[ink] = TJson::array();
      aggregate[ink].push_back(std::move(entry));
    }
  }
}

void TParallelExportCTP::WriteDocuments(TJson& exportDoc, const TJson& aggregate, const TJson& inkUnits) {
  const std::string pressName = exportDoc.value("press_name", "");
  const std::string targetsetName = exportDoc.value("targetset_name", "");
  // The id is built from press and target set, so a later export for the same pair replaces the
  // earlier document.
  exportDoc["_id"] = pressName + "-" + targetsetName;
  // Must run before the log is put together, because it also fills FUniqueJobs.
  exportDoc["inks"] = AggregateInks(aggregate);

  bool failed = false;
  std::string failure;
  try {
    // The log is written for every run, whatever it found: the schedule
    // takes it as the sign that this press and target set were exported.
    TJson summaries = TJson::object();
    // Turns the array into an object keyed by ink name; the export document itself keeps the
    // array.
    for (const TJson& summary : exportDoc["inks"]) summaries[summary["name"].get<std::string>()] = summary;
    TJson log = {{"type", "log"},
                 {"press", pressName},
                 {"targetset", targetsetName},
                 {"timestamp", exportDoc["timestamp_export"]},
                 {"inks", summaries},
                 {"aggregate", aggregate},
                 {"jobs", FUniqueJobs},
                 {"all_jobs", FAllJobs}};
    // A failure here goes to the handler below, so no export document is written without its log.
    FCouch->SaveDocument(kCtpExportDB, log);

    currentStatus["export_status"] = "insufficient_data";
    const double minimum = NumberOf(FAutoModeConfig, "min_measurements", 0);
    // The minimum itself is not enough: with 5 required, the sixth accepted sheet triggers the
    // export. Without a configured minimum a single sheet does.
    if (static_cast<double>(FTotalMeasurements.size()) > minimum) {
      currentStatus["export_status"] = "data_exported";
      // The last job's units and the summaries of all jobs are both needed. The log has already
      // been saved when this ends in an error.
      if (inkUnits.empty() || exportDoc["inks"].empty()) {
        failure = "No inks found or no TVI data available.";
        failed = true;
      } else {
        const std::string id = exportDoc["_id"].get<std::string>();
        // A run beside this one may replace the document between reading its
        // revision and saving: the later export is meant to stand, so the
        // save is repeated once with the new revision.
        for (int attempt = 1;; ++attempt) {
          // A fresh copy for each attempt, so a revision that has just met a conflict is not
          // carried into the next one. An empty revision leaves "_rev" out, as for a new document.
          TJson doc = exportDoc;
          const std::string rev = FCouch->GetDocumentRevision(kCtpExportDB, id);
          if (!rev.empty()) doc["_rev"] = rev;
          try {
            FCouch->SaveDocument(kCtpExportDB, doc);
            break;
          } catch (const ECouchError_Conflict&) {
            // The second conflict goes on to the outer handler and is reported as the failure of
            // the export.
            if (attempt >= 2) throw;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
    failed = true;
  }
  if (failed) Fail(failure);
}

TJson TParallelExportCTP::GetPressInkUnits(const TJson& press) const {
  TJson result = TJson::object();
  // The perfector position decides which of the two unit lists applies; a missing position counts
  // as 0 and selects the nonperfecting one.
  const char* member = NumberOf(press, "perfector_position", 0) > 0 ? "unit_perfecting" : "unit_nonperfecting";
  const auto units = press.find(member);
  if (units == press.end() || !units->is_array()) return result;
  // Unit numbers start at 1: if the second list element is cyan and the third black, the result is
  // cyan 2 and black 3. Other colours are passed over but still take up a number. If a colour
  // occurs twice, the later unit stands.
  for (std::size_t k = 0; k < units->size(); ++k) {
    const std::string color = TextOf((*units)[k], "color_name");
    if (TStr(color).IsOneOf({"black", "cyan", "magenta", "yellow"}))
      result[color] = static_cast<std::int64_t>(k + 1);
  }
  return result;
}

TJson TParallelExportCTP::GetInkTargetsByColor(const std::string& job) {
  FCouch->StartQuery();
  const TJson rows =
      FCouch->PostView(job, kJobDesign, "inktargets", {{"keys", {"black", "cyan", "magenta", "yellow"}}});
  // Keyed by ink. A row without a value gives null, which ExportJob treats like a missing target
  // by using a density target of 0.
  TJson result = TJson::object();
  for (const TJson& row : rows)
    if (row.contains("key") && row["key"].is_string()) result[row["key"].get<std::string>()] = row.value("value", TJson());
  return result;
}

TJson TParallelExportCTP::PostGroupedView(const std::string& job, const std::string& view, const TJson& keys) {
  // The keys travel in the body: sheets x units x positions soon outgrow
  // what a URL may carry.
  FCouch->StartQuery();
  // With grouping CouchDB returns one reduced row per key instead of a single total, which is what
  // lets ExportJob judge each sheet on its own.
  FCouch->AddQueryParam("group", "true");
  FCouch->AddQueryParam("reduce", "true");
  return FCouch->PostView(job, kJobDesign, view, {{"keys", keys}});
}

TParallelExportCTP::TJobTones TParallelExportCTP::ReadJobTones(const std::string& job) {
  FCouch->StartQuery();
  FCouch->AddQueryParam("group", "true");
  FCouch->AddQueryParam("reduce", "true");
  TJobTones tones;
  // No keys are given, so the rows of all sheets and units come in one answer.
  for (const TJson& row : FCouch->GetView(job, kJobDesign, "dotgain_avg_report")) {
    const auto key = row.find("key");
    if (key == row.end() || !key->is_array() || key->size() < 3 || !(*key)[2].is_number()) continue;
    double sum = 0, count = 0;
    if (!RowStats(row, sum, count)) continue;
    // A row with key [7, 2, 50] is added under sheet 7, unit 2 at position 50. Adding instead of
    // assigning merges rows that agree in these three parts.
    TToneSums& sums = tones[{KeyPart(row, 0), KeyPart(row, 1)}][(*key)[2].get<double>()];
    sums.sum += sum;
    sums.count += count;
  }
  return tones;
}

bool TParallelExportCTP::IsValueAccepted(const std::string& ink, std::int64_t measurementNumber,
                                         const std::string& kind, double target, double value) const {
  // Comes before the exclusion test, so tone values also count from sheets refused for their
  // DeltaE.
  if (kind == "tvi") return true;
  if (FAutoModeConfig.empty()) return true;  // a manual export takes every value
  const auto excludedList = FExcludedMeasurements.find(ink);
  const bool excluded = excludedList != FExcludedMeasurements.end() && excludedList->second.count(measurementNumber);
  // A schedule entry without a limit of that kind sets none.
  constexpr double kNoLimit = std::numeric_limits<double>::infinity();
  // With a limit of 3, a mean of exactly 3 passes and 3.01 does not. A missing limit admits every
  // finite value, but an excluded sheet stays refused.
  if (kind == "deltaE") return value <= NumberOf(FAutoModeConfig, "deltaE", kNoLimit) + kLimitSlack && !excluded;
  if (kind == "density") {
    const double d = NumberOf(FAutoModeConfig, "density", kNoLimit);
    // The limit applies to both sides of the target: target 1.7 with limit 0.1 accepts 1.6 to 1.8,
    // ends included.
    return target - d - kLimitSlack <= value && value <= target + d + kLimitSlack && !excluded;
  }
  return false;
}

void TParallelExportCTP::ExcludeMeasurement(const std::string& ink, std::int64_t measurementNumber) {
  FExcludedMeasurements[ink].insert(measurementNumber);
}

TJson TParallelExportCTP::AggregateInks(const TJson& aggregate) {
  TJson summaries = TJson::array();
  for (const auto& [ink, entries] : aggregate.items()) {
    // Each job weighs the same, however many sheets it brought: job means of 1.5 and 2.5 give 2.0.
    const double n = static_cast<double>(entries.size());
    double deltaE = 0, density = 0;
    double lab[3] = {0, 0, 0};
    // Each position is averaged over the entries that have it.
    std::map<double, std::pair<double, int>> tone;
    TJson jobs = TJson::array();
    for (const TJson& entry : entries) {
      deltaE += NumberOf(entry, "avg_deltae", 0);
      density += NumberOf(entry, "avg_density", 0);
      if (const auto l = entry.find("avg_lab"); l != entry.end() && l->is_array())
        for (std::size_t i = 0; i < 3 && i < l->size(); ++i) lab[i] += (*l)[i].is_number() ? (*l)[i].get<double>() : 0;
      for (const TJson& point : entry.value("avg_tvi", TJson::array())) {
        // Holds the sum and the number of entries having this position. If two of three jobs have
        // position 50, its sum is divided by 2, not by 3.
        auto& [sum, having] = tone[NumberOf(point, "position", 0)];
        sum += NumberOf(point, "printed", 0);
        ++having;
      }
      const std::string job = entry.value("job", "");
      jobs.push_back(job);
      // Collects the jobs that contributed to at least one ink, whereas FAllJobs also holds those
      // that gave nothing.
      AddOnce(FUniqueJobs, job);
    }
    TJson avgTvi = TJson::array();
    for (const auto& [position, sums] : tone)
      avgTvi.push_back({{"position", PositionJson(position)}, {"printed", Round2(sums.first / sums.second)}});
    // "measurements" is the number of entries averaged for this ink, one per job, and not the
    // number of sheets.
    summaries.push_back({{"name", ink},
                         {"avg_deltae", Round2(deltaE / n)},
                         {"avg_density", Round2(density / n)},
                         {"avg_lab", {Round2(lab[0] / n), Round2(lab[1] / n), Round2(lab[2] / n)}},
                         {"avg_tvi", avgTvi},
                         {"jobs", jobs},
                         {"measurements", entries.size()}});
  }
  return summaries;
}

}  // namespace vel
