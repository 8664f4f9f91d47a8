/*
 * Turns the JSON of a current-job load into the typed record that the report getters read.
 * StoreJobData has Mapped build a complete new record from the stored one and the result, and only
 * then overwrites the shared record and resets the state machine. Document parts go through
 * MappedPart, which throws when one is missing or malformed. Report parts go through Part, which
 * leaves a missing one null, and the getters turn that null into empty JSON text through TextOr.
 */
#include "shell/service/CurrentJob.h"

#include <utility>

#include "common/Str.h"

namespace vel {

namespace {

// The result's object part `key` as a record; what cannot be one throws
// EGeneralError with `prefix`.
template <class R>
R MappedPart(const TJson& result, const char* key, const std::string& prefix) {
  // The three failures, a missing part, a part of the wrong type and a failed conversion, all
  // leave as EGeneralError, so callers need to handle only one type. The prefix tells which
  // document was at fault.
  const auto it = result.find(key);
  if (it == result.end()) throw EGeneralError(prefix + "\"" + key + "\" is missing");
  if (!it->is_object()) throw EGeneralError(prefix + "\"" + key + "\" is no JSON object: " + WriteJson(*it));
  try {
    return FromJson<R>(*it);
  } catch (const std::exception& e) {
    throw EGeneralError(prefix + e.what());
  }
}

// The result's member `key`; null (unset) when missing.
TJson Part(const TJson& result, const char* key) {
  const auto it = result.find(key);
  return it == result.end() ? TJson() : *it;
}

// Only null gives the fallback; a stored empty list or object is written out as it is.
std::string TextOr(const TJson& value, const char* unset) { return value.is_null() ? unset : WriteJson(value); }

}  // namespace

TCurrentJob::TCurrentJob(TReportCurrentJobStorage& storage, TUnitsOfSide unitsOfSide)
    : FStorage(storage), FUnitsOfSide(std::move(unitsOfSide)) {}

TReportCurrentJobStorage TCurrentJob::Mapped(const TJson& result) const {
  if (!result.is_object()) throw EGeneralError("Cannot parse press doc: the job data is no JSON object");
  // Starting from a copy keeps the fields that a load does not set, such as okSheet or
  // targetsSelectionDoc, and lets a throw further down leave FStorage as it was.
  TReportCurrentJobStorage job = FStorage;

  const std::string pressPrefix = "Cannot parse press doc: ";
  // The press comes first because the units of both sides are worked out from it.
  job.pressDoc = MappedPart<TPressDoc>(result, "press", pressPrefix);
  try {
    TSideUnits front = FUnitsOfSide(job.pressDoc, "Front");
    TSideUnits back = FUnitsOfSide(job.pressDoc, "Back");
    // The lists are moved out of the local results, which are not used afterwards. A throw for
    // either side is reported as a press doc failure, since the units depend on that document.
    job.unitsFrontCount = front.count;
    job.unitsBackCount = back.count;
    job.unitsFront = std::move(front.units);
    job.unitsBack = std::move(back.units);
  } catch (const std::exception& e) {
    throw EGeneralError(pressPrefix + e.what());
  }

  job.indexDoc = MappedPart<TJobIndexDoc>(result, "index", "Cannot parse index doc: ");
  job.statusDoc = MappedPart<TJobStatusDoc>(result, "jobstatus", "Cannot parse status doc: ");
  job.targetset = MappedPart<TTargetsetDoc>(result, "targetset", "Cannot parse targetset doc: ");
  job.scoring = MappedPart<TScoringDoc>(result, "scoring_doc", "Cannot parse scoring doc: ");

  // Rows appended to a list and a kept paper target belong to one job: after
  // a job switch they would mix two jobs' data.
  const bool sameJob = !FStorage.indexDoc.db_name.empty() && FStorage.indexDoc.db_name == job.indexDoc.db_name;

  // From here on a missing part is no error: it becomes null and so replaces the value of the
  // previous load.
  job.times = Part(result, "times");
  job.deltaE = Part(result, "deltae");
  job.densityAvg = Part(result, "density_avg");
  job.rawArray = Part(result, "raw_array");
  job.printLAB = Part(result, "print_lab");
  job.overall = Part(result, "overall");
  // The stored rows stay only when the result says "append_to_list": true and belongs to the same
  // job. The comparison is with the JSON value true, so a missing mark counts as not appending. On
  // the first load the stored db_name is empty, sameJob is false and the result's rows are taken.
  if (Part(result, "append_to_list") != TJson(true) || !sameJob) job.scoringInfo = Part(result, "scoring");
  job.dotgain = Part(result, "dotgain");
  job.overprints = Part(result, "overprints");
  job.midtone = Part(result, "midtone");
  job.colorimetric = Part(result, "colorimetric");
  job.inktargets = Part(result, "inktargets");
  // Missing, null, {} and [] all count as empty here: the same job then keeps its earlier paper
  // target, while another job starts with none.
  const TJson paperTarget = Part(result, "paper_target");
  if (!paperTarget.empty())
    job.paperTarget = paperTarget;
  else if (!sameJob)
    job.paperTarget = TJson();
  job.ctpResults = TJson::object();
  return job;
}

void TCurrentJob::StoreJobData(const TJson& returnedJson, TJobStateMachine& stateMachine) {
  // Everything that can fail in the mapping happens on this line, before the record or the state
  // machine is touched. The assignment below changes the record in place, so the other holders of
  // the reference see the new job.
  TReportCurrentJobStorage job = Mapped(returnedJson);
  FStorage = std::move(job);
  stateMachine.ResetArrays();
  // Read from the record just stored, so this has to follow the assignment; before it, these would
  // be the previous job's sheet numbers.
  stateMachine.SetLastNumbers(static_cast<int>(FStorage.statusDoc.sheet_counter_front),
                              static_cast<int>(FStorage.statusDoc.sheet_counter_back));
}

std::string TCurrentJob::GetReportsMeasurementTimes() const { return TextOr(FStorage.times, "[]"); }
std::string TCurrentJob::GetReportsDeltaE() const { return TextOr(FStorage.deltaE, "[]"); }
std::string TCurrentJob::GetReportsDensityAvg() const { return TextOr(FStorage.densityAvg, "[]"); }
std::string TCurrentJob::GetReportsRaw() const { return TextOr(FStorage.rawArray, "[]"); }
std::string TCurrentJob::GetReportsScoring() const { return TextOr(FStorage.scoringInfo, "[]"); }
std::string TCurrentJob::GetReportsMidtone() const { return TextOr(FStorage.midtone, "[]"); }
std::string TCurrentJob::GetReportsOverprints() const { return TextOr(FStorage.overprints, "[]"); }
std::string TCurrentJob::GetReportsColorimetric() const { return TextOr(FStorage.colorimetric, "[]"); }
std::string TCurrentJob::GetReportsOverall() const { return TextOr(FStorage.overall, "{}"); }
std::string TCurrentJob::GetReportsDotgain() const { return TextOr(FStorage.dotgain, "{}"); }
std::string TCurrentJob::GetReportsPrintLAB() const { return TextOr(FStorage.printLAB, "{}"); }
std::string TCurrentJob::GetCurrentInktargets() const { return TextOr(FStorage.inktargets, "{}"); }
std::string TCurrentJob::GetAverages() const { return TextOr(FStorage.unitAverages, "{}"); }
// The scoring and the targetset are typed documents, not JSON members, so they have no unset
// state; before a load these two write the default documents.
std::string TCurrentJob::GetJobScoringDoc() const { return WriteJson(ToJson(FStorage.scoring)); }
std::string TCurrentJob::GetJobTargetset() const { return WriteJson(ToJson(FStorage.targetset)); }

}  // namespace vel
