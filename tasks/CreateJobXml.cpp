// The job creation task's JMF path: the job of a JMF message, found in the
// jobs index or created with the press units the message's print conditions
// name.
#include <fmt/format.h>
#include <pugixml.hpp>

#include "colour/SvfLines.h"
#include "common/Str.h"
#include "documents/DocText.h"
#include "documents/JobStatusDoc.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelCreateJob.h"

namespace vel {

namespace {

// Side stands on the fourth nested PrintCondition; the separations are that element's own
// PrintCondition children.
constexpr const char* kSidePath =
    "/JMF/Command/ResourceCmdParams/PrintCondition/PrintCondition/PrintCondition/PrintCondition";

// The print conditions of one side's separations. The side is the scan's
// text, so it is handed to the query as a variable, never written into it.
pugi::xpath_node_set SeparationsOfSide(const pugi::xml_document& xml, const std::string& side) {
  pugi::xpath_variable_set vars;
  vars.set("side", side.c_str());
  const pugi::xpath_query query(
      "//JMF/Command/ResourceCmdParams/PrintCondition/PrintCondition/PrintCondition/PrintCondition[@Side=$side]"
      "/PrintCondition",
      &vars);
  return query.evaluate_node_set(xml);
}

// The fallback stands in for a missing attribute and also for a missing node, since an empty
// pugixml node has no attributes; callers can therefore pass an unchecked select_node result. An
// attribute that is present but blank comes back as "", not as the fallback.
std::string Attribute(const pugi::xml_node& node, const char* name, const char* fallback = "") {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? attribute.value() : fallback;
}

std::string InsufficientUnits(std::size_t conditions, int units) {
  return fmt::format("Insufficient number of units on press. Scanfile has {} units, press has {}", conditions, units);
}

}  // namespace

// Tries ISO 8601 first, then the converted sheet form. When that yields nothing either, the first
// conversion error is rethrown; ProcessXMLScan turns whatever escapes here into its timestamp
// failure.
TDateTime TParallelCreateJob::ReadScanTime(const std::string& text) {
  try {
    return TStr::GetDateFromISO(text);
  } catch (const EConvertError&) {
    // a message the conversion library made from a sheet text
    const std::string iso = svf::ConvertedTimeAsISO(text);
    if (iso.empty()) throw;
    return TStr::GetDateFromISO(iso);
  }
}

// Reads the message into the job fields first, then takes one of two ways. A job already in the
// index gets only the scanned side's inks, passed through FInksDetected to AddSecondSideUnits. A
// new job is built up in a local TNewJob (press, status, target set and ink targets in turn) and
// handed to StoreNewJob as the last step.
void TParallelCreateJob::ProcessXMLScan() {
  xml = std::make_unique<pugi::xml_document>();
  const std::string text = TStr::CleanXML(Parameters()["XMLScan"].AsString());
  // A message cut short or damaged is refused before anything is stored:
  // the part that parsed would make a job without its inks.
  if (const pugi::xml_parse_result parsed = xml->load_string(text.c_str()); !parsed)
    Fail(fmt::format("Invalid measurement xml format: {} at offset {}", parsed.description(), parsed.offset));
  const std::string jobId = Attribute(xml->select_node("/JMF/Command/ResourceCmdParams").node(), "JobID");
  if (jobId.empty()) Fail("Invalid measurement xml format");

  TDateTime scanTime = 0;
  try {
    // Two times are kept: the moment of reading here, and the message's own time in FTimestamp.
    FLocalTimeStamp = Now();
    scanTime = ReadScanTime(Attribute(xml->select_node("/JMF/Command").node(), "Time"));
    FTimestamp = TStr::GetISODate(scanTime, false);
  } catch (const std::exception&) {
    Fail("Inalid timestamp format, use ISO 8601 format");
  }

  currentStatus["job_name"] = jobId;
  FJobName = NormalizeJobName(jobId);
  const std::string side = Attribute(xml->select_node(kSidePath).node(), "Side", "Front");
  FSide = side;
  // pugixml does not resolve namespaces: the prefix is matched as written, so a message with
  // another prefix leaves FProjectName empty.
  FProjectName = Attribute(
      xml->select_node("/JMF/Command/ResourceCmdParams/PrintCondition/zq:VelmoraCalculationParams").node(),
      "ProjectName");

  if (const TJson& entry = IndexEntry(FJobName); !entry.is_null()) {
    FDB = entry.value("db_name", "");
    currentStatus["db_name"] = FDB;
    for (const pugi::xpath_node& condition : SeparationsOfSide(*xml, side)) {
      const std::string ink = Attribute(condition.node(), "Separation", "empty");
      FInksDetected.push_back(ink);
      const auto found = FAliasesExt.find(ink);
      if (found != FAliasesExt.end() && found->is_string()) FTargetsetNameFromInk = found->get<std::string>();
    }
    AddSecondSideUnits(side);
    return;
  }

  TNewJob job;
  StartNewJob(job);
  ReadPress(job);
  const int perfector = job.press.perfector_position;
  const int unitCount = static_cast<int>(job.units.size());

  // Front units first (all units without perfecting), then the back units
  // after the perfector position. A side with more separations than units is
  // refused before any unit is written.
  const pugi::xpath_node_set front = SeparationsOfSide(*xml, "Front");
  if (!front.empty()) {
    // With 8 units and the perfector position at 4 the front may take 4 separations, and a fifth
    // is refused; with position 0 it may take all 8.
    const int capacity = perfector > 0 ? perfector : unitCount;
    if (static_cast<int>(front.size()) > capacity) Fail(InsufficientUnits(front.size(), capacity));
    for (std::size_t k = 0; k < front.size(); ++k) {
      const pugi::xml_node condition = front[k].node();
      std::string name = ResolveInkAlias(Attribute(condition, "Separation", "empty"));
      const std::string targetset = Attribute(condition, "TargetSet");
      if (IsProcessInk(name)) {
        name = doctext::Lower(name);
        // The last TargetSet read wins, so one from the back, which is read later, replaces the
        // front's.
        if (!targetset.empty()) job.targetsetHint = targetset;
      } else {
        // Tested before AddInkUnit gets the name, so a spot ink printed on two units is listed,
        // and looked up, once.
        if (!job.inkUnits.count(name)) job.spots.push_back(name);
        job.spotTargetsets[name] = targetset;
      }
      job.units[k].color_name = name;
      AddInkUnit(job, name, static_cast<int>(k) + 1);
    }
    // The front counts 1 and the back 2; AddSecondSideUnits reads the sum to tell which side of a
    // perfecting job is still to come.
    job.press.report_units_added += 1;
  }
  const pugi::xpath_node_set back = SeparationsOfSide(*xml, "Back");
  if (!back.empty()) {
    const int capacity = unitCount - perfector;
    if (static_cast<int>(back.size()) > capacity) Fail(InsufficientUnits(back.size(), capacity));
    for (std::size_t k = 0; k < back.size(); ++k) {
      const pugi::xml_node condition = back[k].node();
      std::string name = ResolveInkAlias(Attribute(condition, "Separation", "empty"));
      const std::string targetset = Attribute(condition, "TargetSet");
      if (!targetset.empty()) job.targetsetHint = targetset;
      if (IsProcessInk(name)) {
        name = doctext::Lower(name);
      } else {
        if (!job.inkUnits.count(name)) job.spots.push_back(name);
        job.spotTargetsets[name] = targetset;
      }
      // With the perfector position at 4, the third back separation (k = 2) goes to index 6, which
      // is unit 7.
      job.units[k + perfector].color_name = name;
      AddInkUnit(job, name, static_cast<int>(k) + perfector + 1);
    }
    job.press.report_units_added += 2;
  }
  FinishPress(job);

  TJobStatusDoc status;
  status._id = "status";
  status.created = TStr::GetISODate(scanTime, false);
  status.name = FJobName;
  job.docs.push_back(ToJson(status));

  std::string targetsetId = autoMatchDoc.targetset;
  // A TargetSet from the message goes before the project name. Either counts only through the
  // alias table: without an alias the auto-match's target set stays.
  const std::string candidate = job.targetsetHint.empty() ? FProjectName : job.targetsetHint;
  if (!candidate.empty()) {
    const auto alias = FTargetsetAliases.find(candidate);
    if (alias != FTargetsetAliases.end() && alias->is_string()) targetsetId = alias->get<std::string>();
  }
  TTargetsetDoc targetset = ReadTargetset(job, targetsetId);
  targetset.scoring_sheet = autoMatchDoc.scoring;
  job.docs.push_back(ToJson(targetset));
  if (!autoMatchDoc.scoring.empty()) AppendScoring(job, autoMatchDoc.scoring);
  AppendTargetsetInktargets(job);

  std::vector<std::string> missing;
  for (const std::string& name : job.spots) {
    std::string spotSet = autoMatchDoc.spot_targetset;
    const std::string& own = job.spotTargetsets[name];
    // Unlike the job's target set, a spot's own TargetSet without an alias is used as it stands; a
    // spot without one falls back to the auto-match's spot set.
    if (!own.empty()) {
      spotSet = own;
      const auto alias = FTargetsetAliases.find(own);
      if (alias != FTargetsetAliases.end() && alias->is_string()) spotSet = alias->get<std::string>();
    }
    const TJson doc = FindSpotInktarget(spotSet, name);
    if (doc.is_null())
      missing.push_back(name);
    else
      AppendUnitCopies(job, name, doc, true);
  }
  // Checked after the loop, so that missing_spots names every spot without a target, and ahead of
  // StoreNewJob.
  if (!missing.empty()) {
    currentStatus["missing_spots"] = missing;
    Fail("spots");
  }
  StoreNewJob(job, FTimestamp, "", std::chrono::milliseconds(2000));
}

}  // namespace vel
