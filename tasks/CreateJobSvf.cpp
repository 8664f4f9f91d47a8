// The job creation task's SVF path: the sheet text's job, press and inks,
// ink targets made from the scan's own solids, and a job recreated when its
// inks changed.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <optional>
#include <set>
#include <string_view>

#include "colour/Colors.h"
#include "colour/SvfLines.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "documents/DocText.h"
#include "documents/InkTargetDoc.h"
#include "documents/JobStatusDoc.h"
#include "tasks/DatabaseReach.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelCreateJob.h"

namespace vel {

namespace {

constexpr std::size_t kPatchLineFields = 64;
// A shorter line that begins with a number and has more cells than the
// column groups is a patch row cut off (as the measurement reader sees it).
constexpr std::size_t kShortestCutRow = 8;

bool IsWholeNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

double Number(const std::string& text) { return TStr(text).ToDoubleSafe(0); }

}  // namespace

void TParallelCreateJob::ReadSVFScan() {
  const std::string text = Parameters()["SVFScan"].AsString();
  // The template of a spot ink's target comes with the colour database; a
  // fresh installation without that database's documents still files scans,
  // with an empty template.
  TJson spotTemplate;
  try {
    spotTemplate = FCouch->GetDocument(kColorsDB, "spot");
  } catch (const ECouchError_NotFound&) {
    spdlog::info("No spot template in {}: an empty one is used", kColorsDB);
    spotTemplate = {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}};
  }
  FCouch->AddQueryParam("key", WriteJson(TJson::array({autoMatchDoc.spot_tolerances, "Default"})));
  FCouch->AddQueryParam("include_docs", "true");
  const TJson toleranceRows = FCouch->GetView(kSpotsDB, "config", "inktargets");

  std::optional<std::string> scanDate, scanTime;
  std::string side = "Front";
  std::set<std::string> unitsSeen;
  // Whether the text holds its whole patch table: a sheet cut short is
  // refused before anything of it is stored.
  bool patchHeader = false;
  std::size_t patchRows = 0;
  std::string cutRow;
  // Lines and cells exactly as the measurement reader cuts them (CR LF, CR
  // or LF), so that a sheet the reader accepts makes the same job here.
  svf::ForEachLine(text, [&](const std::vector<std::string_view>& cells) {
    const std::vector<std::string> f(cells.begin(), cells.end());
    if (f.size() > 1) {
      const std::string& key = f[0];
      if (key == "ProjectName:") {
        FProjectName = f[1];
      } else if (key == "PressName:") {
        FPressName = f[1];
      } else if (key == "JobName:") {
        FJobName = f[1];
        currentStatus["job_name"] = f[1];
      } else if (key == "ScanDate:") {
        scanDate = std::string(doctext::Trim(f[1]));
      } else if (key == "ScanTime:") {
        scanTime = std::string(doctext::Trim(f[1]));
      } else if (key == "ColorbarPos:") {
        side = f[1].find("Back") != std::string::npos ? "Back" : "Front";
      } else if (key == "PrintingUnit:") {
        for (std::size_t i = 1; i < f.size(); ++i) {
          const std::string unit(doctext::Trim(f[i]));
          if (!unit.empty()) FUnitsFromFile.push_back(unit);
        }
      } else if (key == "InkNames:") {
        // Items such as "cyan(1.2)": ink, "(", side digit, ".", unit, ")".
        const std::string marker = side == "Back" ? "(2." : "(1.";
        for (std::size_t i = 1; i < f.size(); ++i) {
          const std::string item(doctext::Trim(f[i]));
          const std::size_t dot = item.rfind('.');
          if (item.size() < 2 || dot == std::string::npos || item.back() != ')') continue;
          const std::string unit = item.substr(dot + 1, item.size() - dot - 2);
          const std::size_t open = item.rfind(marker);
          const std::string ink(doctext::Trim(open != std::string::npos ? item.substr(0, open) : item.substr(0, dot)));
          FInksDetected.push_back(ink);
          const auto found = FAliasesExt.find(ink);
          if (found != FAliasesExt.end() && found->is_string()) FTargetsetNameFromInk = found->get<std::string>();
          FInksPrintingUnit[ink] = unit;
        }
      }
    }
    if (!f.empty() && f[0] == "Patch#") patchHeader = true;
    if (patchHeader && f.size() <= kPatchLineFields && f.size() >= kShortestCutRow && IsWholeNumber(f[0]) &&
        cutRow.empty())
      cutRow = f[0];
    if (f.size() > kPatchLineFields && f[0] != "Patch#") {
      ++patchRows;
      const std::string& type = f[3];
      const std::string& unit = f[4];
      if (type != "Solid") return;
      if (f[6] != "--") unitsSeen.insert(unit);
      if (FTargetsFromFile.contains(unit)) return;
      // The unit's first solid is the ink target of a spot ink without one.
      TInkTargetDoc target = FromJson<TInkTargetDoc>(spotTemplate);
      const TLAB lab{Number(f[20]), Number(f[21]), Number(f[22])};
      target.lab.target = {lab.L, lab.a, lab.b};
      const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ(lab));
      target.rgb = {rgb.R, rgb.G, rgb.B};
      target.hex = fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B);
      target.hex_text = lab.L > 80 ? "#000000" : "#FFFFFF";
      for (int i = 16; i <= 19; ++i) {
        if (f[i] != "--") {
          target.density.target = Number(f[i]);
          break;
        }
      }
      if (!toleranceRows.empty()) {
        const TJson& doc = toleranceRows[0].value("doc", TJson::object());
        const TJson tolerance = doc.contains("delta_e") && doc["delta_e"].is_object()
                                    ? doc["delta_e"].value("tolerance", TJson::array())
                                    : TJson::array();
        target.delta_e.tolerance.clear();
        if (tolerance.is_array()) {
          const std::size_t take = tolerance.size() > 2 ? 3 : tolerance.size();
          for (std::size_t i = 0; i < take; ++i) target.delta_e.tolerance.push_back(tolerance[i].is_number() ? tolerance[i].get<double>() : 0);
        }
        if (doc.contains("dotgain")) target.dotgain = FromJson<TInkTargetDotgain>(doc["dotgain"]);
      }
      FTargetsFromFile[unit] = ToJson(target);
    }
  });
  // The time stamp once every line is read, as the reader makes it; the
  // moment it was read names a new job's database.
  if (scanTime) {
    FLocalTimeStamp = Now();
    FTimestamp = svf::ScanTimestamp(scanDate.value_or(""), *scanTime);
  }
  FSide = side;

  if (!patchHeader || patchRows == 0)
    throw EGeneralError("The sheet text ends before its patch table: the file is incomplete");
  if (!cutRow.empty()) throw EGeneralError("Patch row " + cutRow + " is incomplete: the file is cut short");

  if (unitsSeen.size() != FUnitsFromFile.size()) {
    // Named as the press operator knows them: unit number and its ink.
    std::vector<std::string> missing;
    for (const TJson& unit : FUnitsFromFile) {
      const std::string number = unit.get<std::string>();
      if (unitsSeen.contains(number)) continue;
      std::string named = number;
      for (const auto& [ink, inkUnit] : FInksPrintingUnit.items())
        if (inkUnit == number) named += " (" + ink + ")";
      missing.push_back(named);
    }
    if (missing.empty()) {
      std::vector<std::string> listed;
      for (const TJson& unit : FUnitsFromFile) listed.push_back(unit.get<std::string>());
      throw EGeneralError(fmt::format("The scan's printing units ({}) do not match the units of its measured solid "
                                      "patches ({})",
                                      fmt::join(listed, ", "), fmt::join(unitsSeen, ", ")));
    }
    throw EGeneralError(fmt::format("{} {} {} no measured solid patch in the scan",
                                    missing.size() == 1 ? "Printing unit" : "Printing units",
                                    fmt::join(missing, ", "), missing.size() == 1 ? "has" : "have"));
  }

  FJobName = NormalizeJobName(FJobName);
  bool isNew = IndexEntry(FJobName).is_null();
  bool recreated = false;
  if (!isNew && InksChanged(FJobName, FInksPrintingUnit)) {
    RemoveJobIndexEntry(FJobName);
    isNew = true;
    recreated = true;
  }
  if (isNew) {
    (side == "Front" ? FInksFront : FInksBack) = FInksDetected;
    CreateSVFJob(recreated);
  } else {
    FDB = IndexEntry(FJobName).value("db_name", "");
    currentStatus["db_name"] = FDB;
    AddSecondSideUnits(side);
  }
}

void TParallelCreateJob::PlaceInksOnUnits(TNewJob& job, const std::vector<std::string>& inks, int firstUnit) {
  const int unitCount = static_cast<int>(job.units.size());
  for (std::size_t i = 0; i < inks.size(); ++i) {
    const std::string& ink = inks[i];
    try {
      // "PrintingUnit:" gives the press's own unit numbers, not counted
      // within the side: a back-side ink of a perfecting press already
      // stands after the perfector position. Only an ink without a readable
      // number is placed by its order on its side.
      int index = firstUnit + static_cast<int>(i);
      if (i < FUnitsFromFile.size()) {
        int read = 0;
        if (doctext::ParseInt(FUnitsFromFile[i].get<std::string>(), read)) index = read - 1;
      }
      std::string name;
      try {
        name = ResolveInkAlias(ink);
      } catch (const std::exception& e) {
        throw EGeneralError("Error processing aliases for " + ink + ": " + e.what());
      }
      if (index < 0 || index >= unitCount)
        throw EGeneralError(fmt::format("Current press has {} units, error trying to add {} to position {}",
                                        unitCount, name, index + 1));
      if (IsProcessInk(name)) {
        name = doctext::Lower(name);
      } else if (!job.inkUnits.count(name)) {
        job.spots.push_back(name);
        job.spotSources[name] = ink;
      }
      job.units[index].color_name = name;
      AddInkUnit(job, name, index + 1);
    } catch (const std::exception& e) {
      throw EGeneralError("Error processing ink " + ink + ": " + e.what());
    }
  }
}

void TParallelCreateJob::CreateSVFJob(bool recreated) {
  TNewJob job;
  StartNewJob(job);
  if (recreated) currentStatus["recreated"] = true;
  ReadPress(job);
  const int perfector = job.press.perfector_position;
  if (FSide == "Front") {
    try {
      PlaceInksOnUnits(job, FInksFront, 0);
    } catch (const std::exception& e) {
      Fail(std::string("Error detecting front units: ") + e.what());
    }
    job.press.report_units_added += 1;
  } else {
    try {
      PlaceInksOnUnits(job, FInksBack, perfector);
    } catch (const std::exception& e) {
      Fail(std::string("Error detecting back units: ") + e.what());
    }
    job.press.report_units_added += 2;
  }
  FinishPress(job);

  TJobStatusDoc status;
  status._id = "status";
  status.created = FTimestamp;
  status.name = FJobName;
  if (FConfigDoc.value("svf_projectname", "") == "Customer") status.customer = FProjectName;
  job.docs.push_back(ToJson(status));

  // Target set: the auto-match's, else one named by the project, by the
  // press name's fields or by an ink of the scan.
  const auto aliased = [this](const std::string& name) {
    const auto alias = FTargetsetAliases.find(name);
    return alias != FTargetsetAliases.end() && alias->is_string() ? alias->get<std::string>() : name;
  };
  std::string targetsetId = autoMatchDoc.targetset;
  if (FTargetsetAliases.contains(FProjectName)) targetsetId = aliased(FProjectName);
  if (!FPressName.empty()) {
    const std::string separator = FConfigDoc.value("svf_pressname_separator", "");
    const std::pair<const char*, int> fields[] = {{"svf_pressname_field1", 0}, {"svf_pressname_field2", 1}};
    for (const auto& [setting, index] : fields) {
      if (FConfigDoc.value(setting, "") != "Targetset") continue;
      const std::string field = GetDelimitedField(FPressName, index, separator);
      if (!field.empty()) targetsetId = aliased(field);
    }
  }
  if (!FTargetsetNameFromInk.empty()) {
    const TJson rows = ReadFromTargetsets([&](const char* db) {
      FCouch->AddQueryParam("key", WriteJson(TJson(FTargetsetNameFromInk)));
      return FCouch->GetView(db, "config", "targetsets");
    });
    if (!rows.empty() && rows[0].contains("id")) targetsetId = rows[0]["id"].get<std::string>();
  }
  TTargetsetDoc targetset = ReadTargetset(job, targetsetId);
  if (!autoMatchDoc.scoring.empty()) targetset.scoring_sheet = autoMatchDoc.scoring;
  job.docs.push_back(ToJson(targetset));
  if (!targetset.scoring_sheet.empty()) AppendScoring(job, targetset.scoring_sheet);
  AppendTargetsetInktargets(job);

  std::vector<std::string> missing;
  for (const std::string& name : job.spots) {
    TJson doc;
    if (!autoMatchDoc.spot_targetset.empty()) {
      doc = FindSpotInktarget(autoMatchDoc.spot_targetset, name);
    } else {
      const std::string unit = FInksPrintingUnit.value(job.spotSources[name], "");
      if (FTargetsFromFile.contains(unit)) doc = FTargetsFromFile[unit];
    }
    if (doc.is_null())
      missing.push_back(name);
    else
      AppendUnitCopies(job, name, doc, true);
  }
  if (!missing.empty()) {
    currentStatus["missing_spots"] = missing;
    Fail("spots");
  }
  StoreNewJob(job, FTimestamp, status.customer, std::chrono::milliseconds(500));
}

bool TParallelCreateJob::InksChanged(const std::string& jobName, const TJson& inks) {
  try {
    const TJson& entry = IndexEntry(jobName);
    if (entry.is_null()) return false;
    const std::string db = entry.value("db_name", "");
    const TPressDoc& press = JobPress(db);
    // Only the scanned side's units: a perfecting job's other side has inks
    // of its own.
    int firstUnit = 1;
    int lastUnit = press.number_of_units;
    if (press.perfector_position > 0) {
      if (FSide == "Back")
        firstUnit = press.perfector_position + 1;
      else
        lastUnit = press.perfector_position;
    }
    std::set<std::string> scanned;
    for (auto it = inks.begin(); it != inks.end(); ++it) scanned.insert(doctext::Lower(ResolveInkAlias(it.key())));
    FCouch->AddQueryParam("startkey", "\"inktarget_1\"");
    FCouch->AddQueryParam("endkey", "\"inktarget_99\"");
    FCouch->AddQueryParam("include_docs", "true");
    for (const TJson& row : FCouch->GetAllDocs(db)) {
      const TJson& doc = row.value("doc", TJson::object());
      const std::int64_t unit = doc.value("unit_number", std::int64_t{0});
      if (unit < firstUnit || unit > lastUnit) continue;
      if (!scanned.count(doctext::Lower(doc.value("color_id", "")))) return true;
    }
    return false;
  } catch (const std::exception&) {
    // Without the database the job's inks are not known: no answer.
    if (IsDatabaseUnreachable(std::current_exception())) throw;
    return false;
  }
}

void TParallelCreateJob::RemoveJobIndexEntry(const std::string& jobName) {
  try {
    ForgetIndexEntry();
    if (!FCouch->IsDocumentAvailable(kJobsIndexDB, jobName)) return;
    try {
      FCouch->DeleteDocument(kJobsIndexDB, jobName, FCouch->GetDocumentRevision(kJobsIndexDB, jobName));
    } catch (const ECouchError_Conflict&) {
      Pause(std::chrono::milliseconds(100));
      FCouch->DeleteDocument(kJobsIndexDB, jobName, FCouch->GetDocumentRevision(kJobsIndexDB, jobName));
    }
  } catch (const std::exception& e) {
    if (IsDatabaseUnreachable(std::current_exception())) throw;
    throw EGeneralError(std::string("Error clearing job after ink name change: ") + e.what());
  }
}

}  // namespace vel
