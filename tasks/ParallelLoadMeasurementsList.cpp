/*
 * Finds a job's database through the jobs index and publishes the rows of one of its views.
 */
#include "tasks/ParallelLoadMeasurementsList.h"

#include "tasks/JobDatabases.h"

namespace vel {

void TParallelLoadMeasurementsList::Start() {
  const TTaskParameters& params = Parameters();
  ReRootAtRemote(FCouch, params["RemoteHost"].AsString());
  if (!params.Exists("JobName")) {
    SetError("parameters-invalid");
    return;
  }
  FJobName = params["JobName"].AsString();
  const std::string indexDB =
      params.Exists("IndexDB") && !params["IndexDB"].AsString().empty() ? params["IndexDB"].AsString() : kJobsIndexDB;

  // Read even when "SheetDB" names the database, so a job without an index document throws out of
  // Start either way.
  const TJson indexDoc = FCouch->GetDocument(indexDB, FJobName);
  FDBName = params.Exists("SheetDB") && !params["SheetDB"].AsString().empty()
                ? params["SheetDB"].AsString()
                : indexDoc.at("db_name").get<std::string>();

  FCouch->StartQuery();
  // CouchDB reads this as the number 1, so rows with a null, boolean or smaller key are left out.
  FCouch->AddQueryParam("startkey", "1");
  currentStatus["measurements_list"] = FCouch->GetView(FDBName, "job", "measurements_plus_inline");
  if (!IsCancelled()) SetStatus("done");
}

}  // namespace vel
