/*
 * Scores one measured sheet against each scoring sheet found in the central database and stores
 * the answers in the scoring database. Start loads the job's status, the scoring sheets and the
 * press document, then sends one payload per scoring sheet to the show and saves what comes back.
 * A bad answer ends the task through Fail, whereas a failed save is reported and the loop goes on.
 */
#include "tasks/ParallelSaveScoring.h"

#include "couch/CouchErrors.h"
#include "documents/ScoringDesign.h"
#include "documents/ScoringDoc.h"
#include "tasks/JobDatabases.h"

namespace vel {

namespace {

// The text of a show's "error" member.
std::string ErrorText(const TJson& error) { return error.is_string() ? error.get<std::string>() : WriteJson(error); }

}  // namespace

void TParallelSaveScoring::Fail(const std::string& errorId) {
  SetError(errorId);
  // The exception leaves Start from any depth, so callers need no return after Fail.
  throw TTaskStopped{};
}

void TParallelSaveScoring::Start() {
  const TTaskParameters& params = Parameters();
  for (const char* name : {"DBName", "Side", "Number", "Scoring"})
    if (!params.Exists(name)) Fail("parameters-invalid");
  FDB = params["DBName"].AsString();
  FSide = params["Side"].AsString();
  FNumber = params["Number"].AsInt64();
  if (params.Exists("Timestamp")) FTimestamp = params["Timestamp"].AsString();
  const TScoringDoc selected = FromJson<TScoringDoc>(TJson::parse(params["Scoring"].AsString()));

  const TJson status = FCouch->GetDocument(FDB, "status");
  FCouch->StartQuery();
  // Makes CouchDB add the full document to each row as "doc", which the loop below reads.
  FCouch->AddQueryParam("include_docs", "true");
  const TJson sheets = FCouch->GetView(kCentralDB, "config", "scoring");
  // The store's update handler comes with the scoring design.
  try {
    EnsureScoringViews(*FCouch);
  } catch (const ECouchError_Conflict&) {
    // Installed by a task running beside this one.
  }

  // The show scores the sheet against the job's status (OK sheet and
  // production start decide which sheets count).
  TJson payload = TJson::object();
  if (params.Exists("Inktargets")) payload["inktargets"] = TJson::parse(params["Inktargets"].AsString());
  payload["press"] = FCouch->GetDocument(FDB, "press");
  payload["midtone_spread"] = params["MidtoneSpread"].AsDouble();
  payload["status"] = status;

  const std::string measurementId = "measurement_" + std::to_string(FNumber);
  for (const TJson& row : sheets) {
    const auto doc = row.find("doc");
    if (doc == row.end() || !doc->is_object()) continue;
    const std::string sheetId = doc->value("_id", "");
    const std::string sheetName = doc->value("name", "");
    // The payload is reused between rows; this member is the one that changes.
    payload["scoring"] = *doc;

    const std::string answer = FCouch->PostShow(FDB, "job", "measurement_scoring", measurementId, payload);
    TJson result = TJson::parse(answer);
    if (!result.is_object()) Fail("Cannot save scoring doc: " + answer);
    if (result.contains("error")) Fail("Cannot save scoring doc: " + ErrorText(result["error"]));

    // Set after the show has answered, so these values replace members of the same name in its
    // answer.
    result["timestamp"] = FTimestamp;
    result["side"] = FSide;
    result["job"] = FDB;
    result["job_name"] = status.value("name", "");
    result["number"] = FNumber;
    result["name"] = sheetName;
    result["scoring_sheet"] = sheetId;
    // The id is built from fixed parts, so scoring the same sheet again addresses the same
    // document: job "j1", sheet 12 and scoring sheet "s" give "j1_12_s".
    const std::string id = FDB + "_" + std::to_string(FNumber) + "_" + sheetId;
    try {
      FCouch->UpdateDocument(kScoringDatabase, kScoringDesign, "save", id, result);
    } catch (const std::exception& e) {
      // Reported; the other scoring sheets are still stored.
      SetError(std::string("Cannot save scoring doc ") + e.what());
    }
    // Matched by name, not by id; if two scoring sheets share the name, the later one is reported.
    if (sheetName == selected.name) currentStatus["sheet_scoring"] = result;
  }
  SetStatus("done");
}

}  // namespace vel
