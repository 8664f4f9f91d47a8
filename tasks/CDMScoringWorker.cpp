#include "tasks/CDMScoringWorker.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <set>
#include <utility>

#include "colour/ScoringCalculator.h"
#include "common/Rounding.h"
#include "couch/CouchErrors.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "documents/JobStatusDoc.h"
#include "documents/ScoringDoc.h"
#include "tasks/JobDatabases.h"

namespace vel::scoringmodule {

namespace {

const char* const kReportsDesign = "reports";
const char* const kReportId = "report";
// Saves of derived documents that lose against another run of the job are
// read and tried again, this many times in all.
constexpr int kSaveTries = 5;

double Num(const TJson& value) { return value.is_number() ? value.get<double>() : 0.0; }

// A quotient whose divisor may be 0: a job without rows for a view averages
// to 0 rather than to infinity or NaN, which JSON cannot carry.
double Div(double value, double count) { return count == 0 ? 0.0 : value / count; }

std::int64_t RoundScore(double value) { return static_cast<std::int64_t>(RoundHalfEven(value)); }

// Two reduced values added: numbers (integers stay integers unless a real is
// involved), arrays by position (the longer sets the length), objects by
// member; a value only one side has is taken as it is.
TJson AddValues(const TJson& a, const TJson& b) {
  if (a.is_null()) return b;
  if (b.is_null()) return a;
  if (a.is_number() && b.is_number()) {
    if (a.is_number_integer() && b.is_number_integer()) return a.get<std::int64_t>() + b.get<std::int64_t>();
    return a.get<double>() + b.get<double>();
  }
  if (a.is_array() && b.is_array()) {
    TJson out = TJson::array();
    const std::size_t size = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < size; ++i)
      out.push_back(AddValues(i < a.size() ? a[i] : TJson(), i < b.size() ? b[i] : TJson()));
    return out;
  }
  if (a.is_object() && b.is_object()) {
    TJson out = a;
    for (const auto& [key, value] : b.items()) out[key] = AddValues(out.contains(key) ? out[key] : TJson(), value);
    return out;
  }
  return a;
}

// Each number of the value divided by count and rounded to 2 decimals
// (arrays element by element); an absent value gives an empty array.
TJson AverageArray(const TJson& value, double count) {
  if (value.is_number()) return RoundHalfEven(Div(value.get<double>(), count), 2);
  TJson out = TJson::array();
  if (!value.is_array()) return out;
  for (const auto& element : value) out.push_back(element.is_array() ? AverageArray(element, count)
                                                                     : TJson(RoundHalfEven(Div(Num(element), count), 2)));
  return out;
}

TJson Score(const TScoringDoc& scoring, double value) {
  const std::int64_t score = RoundScore(value);
  return {{"score", score}, {"score_color", scoring.DetermineColor(static_cast<int>(score))}};
}

TJson Lab(double l, double a, double b, double count) {
  return {{"L", RoundHalfEven(Div(l, count), 1)},
          {"a", RoundHalfEven(Div(a, count), 1)},
          {"b", RoundHalfEven(Div(b, count), 1)}};
}

// The key of a side's first sheet in the report views: "Front_0000012".
std::string SheetKey(const std::string& side, std::int64_t number) { return fmt::format("{}_{:07d}", side, number); }

// The JSON text of a view key for a query parameter.
std::string KeyParam(const std::string& key) { return TJson(key).dump(); }

TJson ParsedParameter(const TTaskValue& value) { return TJson::parse(value.AsString()); }

}  // namespace

void TParallelWorker::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  FDatabaseName = params.Exists("DatabaseName") ? params["DatabaseName"].AsString() : "";
  FFolder = params.Exists("Folder") ? params["Folder"].AsString() : "";
  if (FDatabaseName.empty()) return;
  // Every message names the run's job, also a failure's.
  currentStatus["db_name"] = FDatabaseName;
  const std::string taskName = params.Exists("TaskName") ? params["TaskName"].AsString() : "";
  if (taskName.empty()) {
    UpgradeDesignDocuments();
    LoadMeasurementsData();
    LoadColorimetricReport();
    SetStatus("done");
  } else if (taskName == "process") {
    ScoreMeasurements();
    LoadMeasurementsData();
    LoadColorimetricReport();
    SetStatus("progress");
  } else if (taskName == "production") {
    RunProduction();
    LoadMeasurementsData();
    LoadColorimetricReport();
    SetStatus("updated");
  }
}

void TParallelWorker::UpgradeDesignDocuments() {
  InstallDesignDocument(*FCouch, FDatabaseName, TDesignDoc::CreateReportDesign());
  InstallDesignDocument(*FCouch, FDatabaseName, TDesignDoc::CreateG7Design());
}

void TParallelWorker::LoadMeasurementsData() {
  FCouch->StartQuery();
  FCouch->AddQueryParam("reduce", "false");
  const TJson bySheet = FCouch->GetList(FDatabaseName, kReportsDesign, "bySheetCode", "result");
  FCouch->StartQuery();
  TJson rows = FCouch->GetView(FDatabaseName, kReportsDesign, "numbersInfo");
  for (auto& row : rows) {
    const TJson& key = row["key"];
    std::string number;
    if (key.is_number()) number = key.dump();
    else if (key.is_string()) number = key.get<std::string>();
    const auto entry = bySheet.is_object() ? bySheet.find(number) : bySheet.end();
    row["data"] = bySheet.is_object() && entry != bySheet.end() ? *entry : TJson();
  }
  currentStatus["measurements"] = std::move(rows);
}

void TParallelWorker::LoadColorimetricReport() {
  FCouch->StartQuery();
  currentStatus["colorimetric"] = FCouch->GetView(FDatabaseName, kReportsDesign, "colorimetricReport");
}

void TParallelWorker::ScoreMeasurements() {
  const TTaskParameters& params = Parameters();
  TScoringCalculator calculator;
  TJson numbers = params.Exists("Numbers") ? TJson::parse(params["Numbers"].AsString(), nullptr, false) : TJson();
  if (!numbers.is_array()) numbers = TJson::array();
  // Each sheet once, in the order it was first asked for.
  TJson keys = TJson::array();
  std::set<std::int64_t> seen;
  for (const auto& number : numbers) {
    if (!number.is_number_integer()) {
      spdlog::warn("Scoring of {}: {} is no sheet number and is left out", FDatabaseName, number.dump());
      continue;
    }
    if (seen.insert(number.get<std::int64_t>()).second)
      keys.push_back(fmt::format("measurement_{}", number.get<std::int64_t>()));
  }

  FCouch->StartQuery();
  FCouch->AddQueryParam("include_docs", "true");
  const TJson allRows = FCouch->PostAllDocs(FDatabaseName, {{"keys", keys}});
  // A sheet number without a stored measurement gets no score sheet.
  std::vector<const TJson*> rows;
  for (const auto& row : allRows) {
    const auto doc = row.find("doc");
    if (doc != row.end() && doc->is_object()) rows.push_back(&*doc);
    else spdlog::warn("Scoring of {}: no measurement {}, no score sheet", FDatabaseName, row.value("key", ""));
  }

  currentStatus["new_scoring_docs"] = TJson::array();
  currentStatus["scores_done"] = false;
  bool first = true;
  TJson batch = TJson::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool last = i + 1 == rows.size();
    const TJson press = ParsedParameter(params["Press"]);
    const TJson inktargets = ParsedParameter(params["Inktargets"]);
    const TJson scoring = ParsedParameter(params["Scoring"]);
    const bool scca = params["SCCA"].AsBoolean();
    TJson sheet = calculator.GenerateScoreSheet(press, inktargets, scoring, *rows[i], scca);
    const std::string rev = FCouch->GetDocumentRevision(FDatabaseName, sheet.value("_id", ""));
    if (!rev.empty()) sheet["_rev"] = rev;
    else sheet.erase("_rev");
    batch.push_back(sheet);
    currentStatus["new_scoring_docs"].push_back(std::move(sheet));
    if (!(first && batch.size() == 2) && !last) continue;

    SaveScoreSheets(batch);
    if (last) {
      currentStatus["scores_done"] = true;
      TJson report = BuildProductionReport();
      SaveReport(report);
      currentStatus["total"] = report["total"];
      currentStatus["total_color"] = report["total_color"];
      UpdateJobScoreIndex(report);
    }
    if (first) SetStatus("progress");
    batch = TJson::array();
    currentStatus["new_scoring_docs"] = TJson::array();
    first = false;
  }
}

void TParallelWorker::RunProduction() {
  TJson report = BuildProductionReport();
  SaveReport(report);
  currentStatus["total"] = report["total"];
  currentStatus["total_color"] = report["total_color"];
  currentStatus["folder"] = FFolder;
  currentStatus["db_name"] = FDatabaseName;
  currentStatus["job_name"] = report["name"];
  UpdateJobScoreIndex(report);
}

void TParallelWorker::SaveReport(TJson& report) {
  // Runs of one job may overlap ("process" after "process"): their score
  // sheets and reports are derived from the same measurements, and the last
  // save is as good as any. A conflict is another run's save: read the
  // revision again and save over it.
  for (int attempt = 1;; ++attempt) {
    const std::string rev = FCouch->GetDocumentRevision(FDatabaseName, kReportId);
    if (!rev.empty()) report["_rev"] = rev;
    else report.erase("_rev");
    try {
      report["_rev"] = FCouch->SaveDocumentRev(FDatabaseName, report);
      return;
    } catch (const ECouchError_Conflict&) {
      if (attempt >= kSaveTries) throw;
    }
  }
}

void TParallelWorker::SaveScoreSheets(TJson& sheets) {
  for (int attempt = 1;; ++attempt) {
    try {
      FCouch->SaveBulk(FDatabaseName, sheets);
      return;
    } catch (const ECouchError_Conflict&) {
      // Another run of the job saved some of them: the bulk save kept the
      // others, and every sheet is saved again over its newest revision.
      if (attempt >= kSaveTries) throw;
    }
    for (TJson& sheet : sheets) {
      const std::string rev = FCouch->GetDocumentRevision(FDatabaseName, sheet.value("_id", ""));
      if (!rev.empty()) sheet["_rev"] = rev;
      else sheet.erase("_rev");
    }
  }
}

void TParallelWorker::UpdateJobScoreIndex(const TJson& report) {
  const std::string jobName = report.value("name", "");
  // The index design's update stores total, colour and the report (with the
  // scoring's colour codes as "thresholds") in one step on the server.
  for (int attempt = 1;; ++attempt) {
    TJson answer;
    try {
      answer = FCouch->UpdateDocumentAndReturn(kJobsIndexDB, "jobs", "saveScore", jobName, report);
    } catch (const ECouchError_Conflict& e) {
      // Saved by someone else meanwhile: the update reads it again.
      if (attempt < kSaveTries) continue;
      throw EGeneralError(std::string("Error saving job score index: ") + e.what());
    } catch (const std::exception& e) {
      throw EGeneralError(std::string("Error saving job score index: ") + e.what());
    }
    const auto error = answer.is_object() ? answer.find("error") : answer.end();
    if (answer.is_object() && error != answer.end()) {
      const std::string message = error->is_string() ? error->get<std::string>() : error->dump();
      // A job without an index document has no score to refresh.
      if (message == "No available job") return;
      throw EGeneralError("Error saving job score index: " + message);
    }
    return;
  }
}

std::int64_t TParallelWorker::CountReportResults() {
  std::int64_t count = 0;
  for (const auto& [side, start] : {std::pair<std::string, std::int64_t>{"Front", FStartFront}, {"Back", FStartBack}}) {
    FCouch->StartQuery();
    FCouch->AddQueryParam("reduce", "false");
    FCouch->AddQueryParam("startkey", KeyParam(SheetKey(side, start)));
    FCouch->AddQueryParam("endkey", KeyParam(side + "_\uFFFF"));
    count += static_cast<std::int64_t>(FCouch->GetView(FDatabaseName, kReportsDesign, "result").size());
  }
  return count;
}

TJson TParallelWorker::ReducedSide(const std::string& view, const std::string& side, std::int64_t start) {
  FCouch->StartQuery();
  FCouch->AddQueryParam("startkey", KeyParam(SheetKey(side, start)));
  FCouch->AddQueryParam("endkey", KeyParam(side + "_\uFFFF"));
  const TJson rows = FCouch->GetView(FDatabaseName, kReportsDesign, view);
  return rows.empty() ? TJson() : rows[0].value("value", TJson());
}

TJson TParallelWorker::SumSideResults(const std::string& view) {
  const TJson sum = AddValues(ReducedSide(view, "Front", FStartFront), ReducedSide(view, "Back", FStartBack));
  return sum.is_array() ? sum : TJson::array();
}

TJson TParallelWorker::SumSideObjects(const std::string& view) {
  const TJson sum = AddValues(ReducedSide(view, "Front", FStartFront), ReducedSide(view, "Back", FStartBack));
  return sum.is_object() ? sum : TJson::object();
}

TJson TParallelWorker::BuildProductionReport() {
  const TJobStatusDoc status = FromJson<TJobStatusDoc>(FCouch->GetDocument(FDatabaseName, "status"));
  TJson report = {{"name", status.name}, {"db_name", FDatabaseName}};
  FStartFront = status.ok_sheet_number_front != 0 ? status.ok_sheet_number_front : status.production_number_front;
  FStartBack = status.ok_sheet_number_back != 0 ? status.ok_sheet_number_back : status.production_number_back;
  report["measurements_count"] = CountReportResults();
  const TJson scoringParam = ParsedParameter(Parameters()["Scoring"]);
  const TScoringDoc scoring = FromJson<TScoringDoc>(scoringParam.is_object() ? scoringParam : TJson::object());
  report["_id"] = kReportId;
  report["type"] = "production-report";

  // Category scores: [count, total, solids, spots, dotgain, midtoneSpread,
  // overprints, grays, paper, paperAB, sheetConsistency, g7 overall, six G7
  // scores] summed over the sheets. Without sheets every score is 0.
  TJson sums = SumSideResults("result");
  std::vector<double> r(18, 0.0);
  for (std::size_t i = 0; i < sums.size() && i < r.size(); ++i) r[i] = Num(sums[i]);
  const double n = r[0] > 0 ? r[0] : 1;
  auto category = [&](std::size_t i) { return Score(scoring, r[i] / n); };
  const TJson total = category(1);
  report["total"] = total["score"];
  report["total_color"] = total["score_color"];
  report["solids"] = {{"cmyk", category(2)}};
  report["spots"] = {{"spot", category(3)}};
  report["dotgain"] = category(4);
  report["midtoneSpread"] = {{"midtoneSpread", category(5)}};
  report["overprints"] = {{"spot", category(6)}};
  report["grays"] = {{"spot", category(7)}};
  report["paper"] = {{"paper", category(8)}};
  report["sheetConsistency"] = {{"cmyk", category(10)}};
  report["g7"] = {{"overall", category(11)},
                  {"g7",
                   {{"wdl_k", category(12)},
                    {"wdl_k_max", category(13)},
                    {"wdl_cmy", category(14)},
                    {"wdl_cmy_max", category(15)},
                    {"wdch", category(16)},
                    {"wdch_max", category(17)}}}};
  report["scoring"] = scoringParam;

  // What the newest score sheet shows.
  FCouch->StartQuery();
  FCouch->AddQueryParam("limit", "1");
  FCouch->AddQueryParam("descending", "true");
  FCouch->AddQueryParam("include_docs", "true");
  const TJson newest = FCouch->GetView(FDatabaseName, kReportsDesign, "scoringsTime");
  if (!newest.empty() && newest[0].contains("doc") && newest[0]["doc"].is_object() &&
      newest[0]["doc"].contains("visible"))
    report["visible"] = newest[0]["doc"]["visible"];

  // Ink averages by ink name: [count, score, deltaE, density, L, a, b,
  // consistency score] per ink, whichever side prints it.
  const TJson inks = SumSideObjects("inkAveragesByInk");
  if (!inks.empty()) {
    TJson inkAverage = TJson::object();
    for (const auto& [ink, value] : inks.items()) {
      if (!value.is_array() || value.size() < 8) continue;
      const double c = Num(value[0]);
      TJson entry = Score(scoring, Div(Num(value[1]), c));
      entry["deltaE"] = RoundHalfEven(Div(Num(value[2]), c), 1);
      entry["density"] = RoundHalfEven(Div(Num(value[3]), c), 2);
      entry["LAB"] = Lab(Num(value[4]), Num(value[5]), Num(value[6]), c);
      const std::int64_t consistency = RoundScore(Div(Num(value[7]), c));
      entry["score_consistency"] = consistency;
      entry["score_consistency_color"] = scoring.DetermineColor(static_cast<int>(consistency));
      inkAverage[ink] = std::move(entry);
    }
    report["inkAverage"] = std::move(inkAverage);
  }

  // Tone value increase per ink and tint: {value, count, score} sums.
  const TJson dotgain = SumSideObjects("dotgainResult");
  TJson named = TJson::object();
  for (const auto& [ink, tints] : dotgain.items()) {
    if (!tints.is_object()) continue;
    TJson chart = TJson::object();
    double scoreSum = 0;
    for (const auto& [tint, sum] : tints.items()) {
      double k = Num(sum.value("count", TJson()));
      if (k < 1) k = 1;
      chart[tint] = RoundHalfEven(Num(sum.value("value", TJson())) / k, 2);
      scoreSum += static_cast<double>(RoundScore(Num(sum.value("score", TJson())) / k));
    }
    TJson entry = {{"chart", std::move(chart)}};
    const TJson inkScore = Score(scoring, Div(scoreSum, static_cast<double>(tints.size())));
    entry["score"] = inkScore["score"];
    entry["score_color"] = inkScore["score_color"];
    named[ink] = std::move(entry);
  }
  report["dotgain"]["named"] = std::move(named);

  // Grey patches "cmy1" to "cmy5": [count, score, deltaE, L, a, b, tolerance
  // 1, tolerance 2] each.
  const TJson greys = SumSideResults("g7Result");
  for (std::size_t g = 0; g < 5 && (g + 1) * 8 <= greys.size(); ++g) {
    auto at = [&](std::size_t i) { return Num(greys[g * 8 + i]); };
    const double c = at(0);
    if (c <= 0) continue;
    TJson entry = Score(scoring, at(1) / c);
    entry["deltaE"] = RoundHalfEven(at(2) / c, 1);
    entry["LAB"] = Lab(at(3), at(4), at(5), c);
    entry["tolerance"] = {RoundHalfEven(at(6) / c, 1), RoundHalfEven(at(7) / c, 1)};
    report["grays"][fmt::format("cmy{}", g + 1)] = std::move(entry);
  }

  // G7 figures averaged over the sheets that carry them.
  const TJson g7 = SumSideObjects("g7Values");
  const double g7Count = RoundHalfEven(Num(g7.value("count", TJson())));
  for (const char* name : {"ndpc_k", "ndpc_k_target", "ndpc_cmy", "ndpc_cmy_target", "ndpc_k_deltaL",
                           "ndpc_cmy_deltaL", "g7_cmy_delta_a", "g7_cmy_delta_b", "wdch_list"})
    report[name] = AverageArray(g7.value(name, TJson()), g7Count);
  for (const char* name : {"wdl_k", "wdl_k_max", "wdl_cmy", "wdl_cmy_max", "wdch_max", "wdch"})
    report[name] = RoundHalfEven(Div(Num(g7.value(name, TJson())), g7Count), 2);

  // Paper: [count, score, deltaE, density, -, L, a, b].
  const TJson paper = SumSideResults("paperResult");
  if (paper.size() >= 8) {
    const double c = Num(paper[0]);
    TJson& entry = report["paper"]["paper"];
    entry["deltaE"] = RoundHalfEven(Div(Num(paper[2]), c), 1);
    entry["density"] = RoundHalfEven(Div(Num(paper[3]), c), 2);
    entry["LAB"] = Lab(Num(paper[5]), Num(paper[6]), Num(paper[7]), c);
  }

  // Overprints "my", "cy", "cm": [count, score, deltaE, density, -, L, a, b].
  const TJson overprints = SumSideResults("overprintsResult");
  if (!overprints.empty()) {
    const char* names[] = {"my", "cy", "cm"};
    for (std::size_t o = 0; o < 3; ++o) {
      auto at = [&](std::size_t i) { return o * 8 + i < overprints.size() ? Num(overprints[o * 8 + i]) : 0.0; };
      const double c = at(0);
      TJson entry;
      if (c > 0) {
        entry = Score(scoring, at(1) / c);
        entry["deltaE"] = RoundHalfEven(at(2) / c, 1);
        entry["density"] = RoundHalfEven(at(3) / c, 2);
        entry["LAB"] = Lab(at(5), at(6), at(7), c);
      } else {
        entry = {{"score", 0}, {"score_color", "error"}};
      }
      report["overprints"][names[o]] = std::move(entry);
    }
  }
  return report;
}

}  // namespace vel::scoringmodule
