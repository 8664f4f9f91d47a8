#include "tasks/ParallelCreateMeasurement.h"

#include <functional>

#include <spdlog/spdlog.h>

#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "documents/JsonWriter.h"
#include "couch/CouchErrors.h"
#include "tasks/DatabaseReach.h"
#include "tasks/DocumentBatch.h"
#include "tasks/JobDatabases.h"
#include "tasks/JobInktargets.h"
#include "tasks/JobScoringSheet.h"

namespace vel {

namespace {

// Whether a stored document has the content of a new one (revisions aside):
// a scan imported again stores nothing new.
bool SameContent(TJson stored, TJson fresh) {
  if (!stored.is_object() || !fresh.is_object()) return false;
  stored.erase("_rev");
  fresh.erase("_rev");
  // Member order aside: the server writes its own.
  return TJson::diff(stored, fresh).empty();
}

}  // namespace

TParallelCreateMeasurement::TParallelCreateMeasurement() = default;
TParallelCreateMeasurement::~TParallelCreateMeasurement() = default;

void TParallelCreateMeasurement::Fail(const std::string& errorId) {
  MarkWhenUnreachable(currentStatus);
  SetError(errorId);
  throw TTaskStopped{};
}

TJson TParallelCreateMeasurement::StoredDocument(const std::string& id) {
  try {
    return FCouch->GetDocument(FDBName, id);
  } catch (const ECouchError_NotFound&) {
    return TJson();
  }
}

void TParallelCreateMeasurement::Start() {
  try {
    Run();
  } catch (const TTaskStopped&) {
    throw;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void TParallelCreateMeasurement::Run() {
  TParallelBase::Start();
  FScoringCalculator = std::make_unique<TScoringCalculator>();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("DB") || !params.Exists("Scan")) Fail("parameters-invalid");

  TMeasurement measurement;
  FDBName = params["DB"].AsString();
  FRawScan = params["Scan"].AsString();
  FScanType = params["ScanType"].AsString();
  currentStatus["scan_type"] = FScanType;
  const std::string filePath = params["FilePath"].AsString();
  const std::size_t slash = filePath.rfind('/');
  FWorkingFolder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
  currentStatus["folder"] = FWorkingFolder;
  // Also a failure names the job: a new one is listed all the same.
  currentStatus["job_name"] = params["JobName"].AsString();

  const auto load = [this](const char* prefix, const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      Fail(prefix + std::string(e.what()));
    }
  };
  // The job's own documents come in one request; one that it did not bring
  // is asked for on its own, which raises the error of that document in its
  // turn.
  TDocumentBatch jobDocs(*FCouch, FDBName, {"press", "targetset", "automatch", "scoring", "status"});
  const auto document = [&](const std::string& id) { return jobDocs.TakeOrRead(id); };
  TPressDoc press;
  TTargetsetDoc targetset;
  TAutoMatchDoc autoMatch;
  TJson scoring, status;
  load("Error loading press details: ", [&] { FromJson(document("press"), press); });
  load("Error loading inktargets: ", [&] { FInktargets = LoadJobInktargets(*FCouch, FDBName); });
  load("Error loading targetset: ", [&] { FromJson(document("targetset"), targetset); });
  load("Error loading targetset: ", [&] { FromJson(document("automatch"), autoMatch); });
  // A job made before every job had a scoring sheet gets the default one.
  load("Error loading scoring: ", [&] {
    EnsureJobScoring(*FCouch, FDBName);
    scoring = document("scoring");
  });
  load("Error loading status: ", [&] { status = document("status"); });
  try {
    FAliases = FCouch->GetDocument(kCentralDB, "aliases");
    // The document's own members are no ink names.
    FAliases.erase("_id");
    FAliases.erase("_rev");
  } catch (const std::exception& e) {
    // Without the database the sheet would be read without its aliases.
    if (IsDatabaseUnreachable(std::current_exception())) Fail(std::string("Error loading aliases: ") + e.what());
    FAliases = TJson::object();
  }
  if (FInktargets.contains("paper_target"))
    FInktargets["inktargets"]["paper"]["doc"] = FInktargets["paper_target"];

  // Everything is worked out before anything is stored: a scan that cannot
  // be read or scored replaces no stored sheet.
  TMeasurementProcessed processed;
  std::string measurementText;
  bool measurementStored = false;
  try {
    if (FScanType == "xml")
      processed = measurement.ReceiveProcessedFromXML(FRawScan, press, FInktargets["inktargets"], targetset,
                                                      autoMatch, FAliases);
    else if (FScanType == "svf")
      processed = measurement.ReceiveProcessedFromSVF(FRawScan, press, FInktargets["inktargets"], targetset,
                                                      autoMatch, FAliases);
    else
      throw EGeneralError("Unknown scan type \"" + FScanType + "\"");

    processed._id = "measurement_" + std::to_string(processed.Number);
    const TJson stored = StoredDocument(processed._id);
    processed._rev = stored.is_object() ? stored.value("_rev", "") : "";
    // Raises here, before anything is stored, for a value JSON cannot carry.
    measurementText = WriteDocumentJson(processed);
    measurementStored = SameContent(stored, TJson::parse(measurementText));
  } catch (const std::exception& e) {
    Fail(std::string("Error creating processed measurement: ") + e.what());
  }

  TJson sheet;
  try {
    sheet = FScoringCalculator->GenerateScoreSheet(ToJson(press), FInktargets["inktargets"], scoring, processed, false);
    WriteJson(sheet);
  } catch (const std::exception& e) {
    Fail(std::string("Error creating scoring document: ") + e.what());
  }

  try {
    if (!measurementStored) FCouch->SaveDocumentText(FDBName, processed._id, measurementText);

    const TJson mostRecent = status.value("most_recent_sheet", TJson(0));
    if ((mostRecent.is_number() ? mostRecent.get<std::int64_t>() : 0) < processed.Number) {
      status["most_recent_sheet"] = processed.Number;
      status["last_measurement_time"] = processed.Timestamp;
      status["_rev"] = FCouch->SaveDocumentRev(FDBName, status);
    }

    currentStatus["number"] = processed.Number;
    currentStatus["side"] = processed.Side;
    currentStatus["midtone_spread"] = processed.MidtoneSpread;
    currentStatus["timestamp"] = processed.Timestamp;
    currentStatus.erase("job_name");  // in its place among the results
    currentStatus["job_name"] = params["JobName"].AsString();
    currentStatus["db_name"] = FDBName;
    currentStatus["file_path"] = filePath;
    currentStatus["inktargets"] = FInktargets["inktargets"];
    currentStatus["scoring_doc"] = scoring;
    currentStatus["status_doc"] = status;
    currentStatus["targetset_doc"] = ToJson(targetset);
    currentStatus["scoring_sheet"] = targetset.scoring_sheet;
  } catch (const std::exception& e) {
    Fail(std::string("Error creating processed measurement: ") + e.what());
  }

  try {
    const TJson stored = StoredDocument(sheet.value("_id", ""));
    if (SameContent(stored, sheet)) {
      sheet["_rev"] = stored["_rev"];
    } else {
      if (stored.is_object() && stored.contains("_rev")) sheet["_rev"] = stored["_rev"];
      FCouch->SaveDocument(FDBName, sheet);
    }
    currentStatus["scoring"] = sheet;
  } catch (const std::exception& e) {
    Fail(std::string("Error creating scoring document: ") + e.what());
  }
  SetStatus("done");
}

}  // namespace vel
