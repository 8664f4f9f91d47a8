// The body of the job creation task and what both scan paths share: the work
// lists of a new job, the look-ups of ink targets, and storing the new job.
#include "tasks/ParallelCreateJob.h"

#include <fmt/format.h>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "colour/InkAlias.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "documents/DocText.h"
#include "documents/JobIndexDoc.h"
#include "documents/JobStatusDoc.h"
#include "tasks/DatabaseReach.h"
#include "tasks/JobDatabases.h"
#include "tasks/JobScoringSheet.h"
#include "tasks/TargetsetStore.h"

namespace vel {

TParallelCreateJob::TParallelCreateJob() = default;
TParallelCreateJob::~TParallelCreateJob() = default;

void TParallelCreateJob::Fail(const std::string& errorId) {
  MarkWhenUnreachable(currentStatus);
  SetError(errorId);
  throw TTaskStopped{};
}

std::string TParallelCreateJob::GetDelimitedField(const std::string& text, int index, const std::string& separator) {
  if (index < 0) return "";
  if (separator.empty()) return index == 0 ? text : "";
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t found = text.find(separator, start);
    if (found == std::string::npos) return "";
    start = found + separator.size();
  }
  const std::size_t end = text.find(separator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string TParallelCreateJob::NormalizeJobName(std::string name) {
  // Leading underscores would make the index id a reserved document id.
  std::size_t moves = 0;
  while (!name.empty() && name.front() == '_' && moves++ < name.size()) std::rotate(name.begin(), name.begin() + 1, name.end());
  const auto notBlank = [](unsigned char c) { return c > ' '; };
  const auto first = std::find_if(name.begin(), name.end(), notBlank);
  const auto last = std::find_if(name.rbegin(), name.rend(), notBlank).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string TParallelCreateJob::ResolveInkAlias(const std::string& name) const { return FInkAliases->Resolve(name); }

bool TParallelCreateJob::IsProcessInk(const std::string& name) {
  return TStr(doctext::Lower(name)).IsOneOf({"black", "cyan", "magenta", "yellow"});
}

void TParallelCreateJob::AddInkUnit(TNewJob& job, const std::string& name, int unit) const {
  auto& units = job.inkUnits[name];
  if (units.empty()) job.inkOrder.push_back(name);
  units.push_back(unit);
}

namespace {

// Target sets and their ink targets are written to this database only; the
// central database is where the previous generation kept them.
// How many new jobs one second can name ("job_..." and "-2" up to this).
constexpr int kMaxSameSecondJobs = 99;

// A central settings document without "_id" and "_rev"; {} when there is
// none or it cannot be read.
TJson SettingsDocument(TDocumentBatch& central, const std::string& id) {
  if (central.KnownMissing(id)) return TJson::object();
  try {
    TJson doc = central.TakeOrRead(id);
    if (!doc.is_object()) return TJson::object();
    doc.erase("_id");
    doc.erase("_rev");
    return doc;
  } catch (const ECouchError_NotFound&) {
    return TJson::object();
  } catch (const std::exception& e) {
    // Without the database the job would be made without its aliases.
    if (IsDatabaseUnreachable(std::current_exception())) throw;
    spdlog::warn("Settings document {} cannot be read, none is used: {}", id, e.what());
    return TJson::object();
  }
}

}  // namespace

void TParallelCreateJob::Start() {
  try {
    Run();
  } catch (const TTaskStopped&) {
    throw;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void TParallelCreateJob::Run() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  FTargetsFromFile = TJson::object();
  FInksPrintingUnit = TJson::object();
  FUnitsFromFile = TJson::array();
  FTargetsetNameFromInk.clear();
  FDateFormat = TStr::GetDateFormat(false);
  FTimeFormat = TStr::GetTimeFormat();
  FAutoMatch = params["AutoMatch"].AsString();

  const bool xmlScan = params.Exists("XMLScan");
  const bool svfScan = params.Exists("SVFScan");
  if (!xmlScan && !svfScan) Fail("parameters-invalid");

  // The auto-match and the settings documents come in one request.
  TDocumentBatch central(*FCouch, kCentralDB,
                         {FAutoMatch, "config-report", "aliases", "aliases_ext", "targetset_aliases"});
  std::vector<std::string> missing;
  try {
    FromJson(central.TakeOrRead(FAutoMatch), autoMatchDoc);
  } catch (const std::exception& e) {
    Fail(std::string("Error getting automatch settings: ") + e.what());
  }
  if (autoMatchDoc.press.empty()) missing.push_back("press");
  if (autoMatchDoc.targetset.empty()) missing.push_back("targetset");
  if (!missing.empty()) {
    std::string names;
    for (const auto& name : missing) names += (names.empty() ? "" : ",") + name;
    Fail("Incomplete automatch settings: " + names);
  }

  FConfigDoc = central.TakeOrRead("config-report");
  FAliases = SettingsDocument(central, "aliases");
  FAliasesExt = SettingsDocument(central, "aliases_ext");
  FTargetsetAliases = SettingsDocument(central, "targetset_aliases");
  FInkAliases = std::make_unique<TInkAliases>(FAliases);

  if (xmlScan) {
    currentStatus["scan"] = params["XMLScan"].AsString();
    currentStatus["scan_type"] = "xml";
    ProcessXMLScan();
  }
  if (svfScan) {
    currentStatus["scan"] = params["SVFScan"].AsString();
    currentStatus["scan_type"] = "svf";
    try {
      ReadSVFScan();
    } catch (const TTaskStopped&) {
      throw;
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
  currentStatus["file_path"] = params["FilePath"].AsString();
  const TJson& entry = IndexEntry(FJobName);
  currentStatus["indexDoc"] = entry.is_null() ? FCouch->GetDocument(kJobsIndexDB, FJobName) : entry;
  SetStatus("done");
}

void TParallelCreateJob::StartNewJob(TNewJob& job) {
  currentStatus["new_job"] = true;
  job.docs.push_back(ToJson(TDesignDoc::CreateJobDesign()));
  job.docs.push_back(ToJson(TDesignDoc::CreateReportDesign()));
  job.docs.push_back(ToJson(TDesignDoc::CreateG7Design()));

  TJson automatch = ToJson(autoMatchDoc);
  automatch["_id"] = "automatch";
  automatch["_rev"] = "";
  job.docs.push_back(std::move(automatch));
}

void TParallelCreateJob::ReadPress(TNewJob& job) {
  // The auto-match's scoring document, when it names one, comes with the
  // press: nothing the job reads in between can change it.
  std::vector<std::string> ids = {autoMatchDoc.press};
  if (!autoMatchDoc.scoring.empty()) ids.push_back(autoMatchDoc.scoring);
  job.central.emplace(*FCouch, kCentralDB, ids);
  FromJson(job.central->TakeOrRead(autoMatchDoc.press), job.press);
  job.press._id = "press";
  job.press._rev = "";
  TPressUnit empty;
  empty.color_name = "empty";
  job.units.assign(std::max(0, job.press.number_of_units), empty);
}

void TParallelCreateJob::FinishPress(TNewJob& job) {
  if (job.press.perfector_position > 0)
    job.press.unit_perfecting = job.units;
  else
    job.press.unit_nonperfecting = job.units;
  TJson inkkeys = TJson::object();
  const TJson keys(static_cast<std::size_t>(std::max(0, job.press.ink_keys.count)), TJson(1));
  for (std::size_t unit = 1; unit <= job.units.size(); ++unit) inkkeys[std::to_string(unit)] = keys;
  job.press.inkkeys = std::move(inkkeys);
  job.docs.push_back(ToJson(job.press));
}

TJson TParallelCreateJob::ReadFromTargetsets(const std::function<TJson(const char* db)>& read) {
  return targetsetstore::ReadWithFallback(read).value;
}

TTargetsetDoc TParallelCreateJob::ReadTargetset(TNewJob& job, const std::string& targetsetId) {
  TTargetsetDoc targetset;
  FromJson(ReadFromTargetsets([&](const char* db) { return FCouch->GetDocument(db, targetsetId); }), targetset);
  job.targetsetId = targetset._id;
  job.targetsetName = targetset.name;
  targetset._id = "targetset";
  targetset._rev = "";
  return targetset;
}

void TParallelCreateJob::AppendScoring(TNewJob& job, const std::string& scoringId) {
  TJson scoring = job.central ? job.central->TakeOrRead(scoringId) : FCouch->GetDocument(kCentralDB, scoringId);
  scoring.erase("_rev");
  scoring["_id"] = "scoring";
  job.docs.push_back(std::move(scoring));
}

void TParallelCreateJob::AppendTargetsetInktargets(TNewJob& job) {
  const std::string& tsId = job.targetsetId;
  const TJson rows = ReadFromTargetsets([&](const char* db) {
    FCouch->AddQueryParam("startkey", WriteJson(TJson::array({tsId})));
    FCouch->AddQueryParam("endkey", WriteJson(TJson::array({tsId, TJson::object()})));
    FCouch->AddQueryParam("include_docs", "true");
    return FCouch->GetView(db, "config", "inktargets");
  });
  for (const TJson& row : rows) {
    TJson doc = row.value("doc", TJson());
    if (!doc.is_object()) continue;
    if (doc.value("type", "") != "inktarget") {
      // An ink target held in the target set's "inks": the row's value is
      // its copy and the document is the target set. File it under the id a
      // stand-alone ink target of the set would have.
      doc = row.value("value", TJson());
      if (!doc.is_object() || !row.contains("key") || !row["key"].is_array() || row["key"].size() < 2) continue;
      doc["_id"] = "inktarget_" + tsId + "_" + row["key"][1].get<std::string>();
    }
    doc.erase("_rev");
    job.docs.push_back(doc);
    const std::string colorId = doc.value("color_id", "");
    if (job.inkUnits.count(colorId)) AppendUnitCopies(job, colorId, doc, false);
  }
}

TJson TParallelCreateJob::FindSpotInktarget(const std::string& spotSet, const std::string& name) {
  const std::string key = SpotInkLookupKey(name);
  FCouch->AddQueryParam("key", WriteJson(TJson::array({spotSet, key})));
  FCouch->AddQueryParam("include_docs", "true");
  TJson rows = FCouch->GetView(kSpotsDB, "config", "inktargets_reports");
  if (rows.empty()) {
    FCouch->AddQueryParam("key", WriteJson(TJson(key)));
    FCouch->AddQueryParam("include_docs", "true");
    rows = FCouch->GetView(kSpotsDB, "config", "inktargets_by_name");
  }
  // One ink target per ink: several spot sets may know the name.
  for (const TJson& row : rows) {
    TJson doc = row.value("doc", TJson());
    if (!doc.is_object()) continue;
    doc.erase("_rev");
    return doc;
  }
  return TJson();
}

void TParallelCreateJob::AppendUnitCopies(TNewJob& job, const std::string& name, const TJson& doc, bool setColor) {
  const auto units = job.inkUnits.find(name);
  if (units == job.inkUnits.end()) return;
  for (int unit : units->second) {
    TJson copy = doc;
    copy["_id"] = "inktarget_" + std::to_string(unit);
    copy.erase("_rev");
    copy["unit_number"] = unit;
    if (setColor) {
      copy["color"] = name;
      copy["color_id"] = name;
    }
    job.docs.push_back(std::move(copy));
  }
}

void TParallelCreateJob::StoreNewJob(TNewJob& job, const std::string& timestamp, const std::string& customer,
                                     std::chrono::milliseconds retryPause) {
  TJobIndexDoc index;
  index._id = FJobName;
  index.db_name = index.IdForDatabase("job_", FLocalTimeStamp);
  index.press = job.press.name;
  index.targetset = job.targetsetName;
  index.timestamp = timestamp;
  index.customer = customer;

  // Two jobs whose scans were read in the same second would share the name:
  // a later one takes the next free "-2", "-3"... (still a valid database
  // name), and the index entry records the name it got.
  const std::string firstChoice = index.db_name;
  for (int suffix = 2;; ++suffix) {
    try {
      FCouch->CreateDatabase(index.db_name);
      break;
    } catch (const ECouchError_DbExists&) {
      if (suffix > kMaxSameSecondJobs) {
        spdlog::warn("Job database {} and its next {} names are all taken", firstChoice, kMaxSameSecondJobs - 1);
        Fail("invalid-name");
      }
      index.db_name = firstChoice + "-" + std::to_string(suffix);
    } catch (const std::exception& e) {
      spdlog::warn("Job database {} cannot be created: {}", index.db_name, e.what());
      Fail("invalid-name");
    }
  }
  // A database the server has only half created answers no information:
  // make it again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    try {
      FCouch->GetDatabaseInfo(index.db_name);
      break;
    } catch (const std::exception&) {
      Pause(retryPause);
      try {
        FCouch->DeleteDatabase(index.db_name);
      } catch (const std::exception&) {
      }
      Pause(std::chrono::milliseconds(500));
      try {
        FCouch->CreateDatabase(index.db_name);
      } catch (const std::exception&) {
      }
    }
  }

  FDB = index.db_name;
  currentStatus["db_name"] = FDB;
  for (TJson& doc : job.docs) doc.erase("_rev");
  AddDefaultJobScoring(*FCouch, job.docs);
  try {
    FCouch->SaveBulk(FDB, job.docs);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  TJson indexJson = ToJson(index);
  TJobIndexDoc::ExtractInvalidAttachments(indexJson);
  ForgetIndexEntry();
  FCouch->SaveDocument(kJobsIndexDB, indexJson);
}

const TJson& TParallelCreateJob::IndexEntry(const std::string& jobName) {
  if (FIndexEntryName != jobName) {
    FIndexEntry = TJson();
    FIndexEntryName = jobName;
    // As an existence check: any failure reads as "no entry".
    try {
      if (!jobName.empty()) FIndexEntry = FCouch->GetDocument(kJobsIndexDB, jobName);
    } catch (const std::exception& e) {
      // Without the database an existing job would look new.
      if (IsDatabaseUnreachable(std::current_exception())) throw;
      if (!dynamic_cast<const ECouchError_NotFound*>(&e))
        spdlog::warn("Jobs index entry {} cannot be read: {}", jobName, e.what());
      FIndexEntry = TJson();
    }
  }
  return FIndexEntry;
}

const TPressDoc& TParallelCreateJob::JobPress(const std::string& db) {
  if (FJobPressDb != db) {
    FJobPressDb.reset();
    // The job's auto-match, which a newly seen side needs next, comes with
    // the press.
    FJobDocs.emplace(*FCouch, db, std::vector<std::string>{"press", "automatch"});
    FJobPress = FromJson<TPressDoc>(FJobDocs->TakeOrRead("press"));
    FJobPressDb = db;
  }
  return FJobPress;
}

TJson TParallelCreateJob::JobAutoMatch() {
  if (FJobDocs && FJobPressDb == FDB) return FJobDocs->TakeOrRead("automatch");
  return FCouch->GetDocument(FDB, "automatch");
}

}  // namespace vel
