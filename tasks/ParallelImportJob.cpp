#include "tasks/ParallelImportJob.h"

#include <spdlog/spdlog.h>

#include "common/DateTime.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchBulkLoader.h"
#include "couch/CouchErrors.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "documents/JobIndexDoc.h"
#include "tasks/JobArchive.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelCreateJob.h"

namespace vel {

namespace {

constexpr int kNameTries = 3;  // the current second and the next two
constexpr double kOneSecond = 1.0 / 86400.0;

std::string TextMember(const TJson& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void TParallelImportJob::Fail(const std::string& errorId) {
  SetError(errorId);
  throw TTaskStopped();
}

void TParallelImportJob::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  // Every server takes an archive through its HTTP interface, whatever its
  // version: the parameter is read and not used.
  if (params.Exists("CouchVersion")) (void)params["CouchVersion"].AsInt64();
  if (!params.Exists("FileName")) Fail("parameters-invalid");

  // A first pass over the pages finds the status document and refuses an
  // archive that holds an id twice; only one page is in memory at a time.
  TJobArchiveReader archive(params["FileName"].AsString());
  const auto scanned = archive.Scan({"status"});
  const auto statusDoc = scanned.find("status");
  if (statusDoc == scanned.end() || TextMember(statusDoc->second, "name").empty())
    Fail("Problem opening job database, status document is not found");
  const TJson& status = statusDoc->second;
  const std::string jobName = TParallelCreateJob::NormalizeJobName(TextMember(status, "name"));
  if (jobName.empty()) Fail("Problem opening job database, status document is not found");
  if (FCouch2->IsDocumentAvailable(kJobsIndexDB, jobName)) Fail("Job name already exists: " + jobName);

  const std::string dbName = NewDatabaseName();
  TJson indexDoc;
  try {
    indexDoc = Restore(archive, status, dbName, jobName);
  } catch (...) {
    RemoveFailedImport(dbName, jobName);
    throw;
  }
  currentStatus["indexDoc"] = std::move(indexDoc);
  currentStatus["name"] = jobName;
  SetStatus("done");
}

void TParallelImportJob::RemoveFailedImport(const std::string& dbName, const std::string& jobName) {
  // Nothing of a failed import stays: neither the half-filled database nor
  // an index entry that names it.
  try {
    const TJson entry = FCouch2->GetDocument(kJobsIndexDB, jobName);
    if (TextMember(entry, "db_name") == dbName)
      FCouch2->DeleteDocument(kJobsIndexDB, jobName, TextMember(entry, "_rev"));
  } catch (const ECouchError_NotFound&) {
    // no entry was saved
  } catch (const std::exception& e) {
    spdlog::warn("Index entry {} of a failed import cannot be removed: {}", jobName, e.what());
  }
  try {
    FCouch2->DeleteDatabase(dbName);
  } catch (const std::exception& e) {
    spdlog::warn("Job database {} of a failed import cannot be deleted: {}", dbName, e.what());
  }
}

std::string TParallelImportJob::NewDatabaseName() {
  const TJobIndexDoc namer;
  const TDateTime now = Now();
  std::string name;
  for (int second = 0; second < kNameTries; ++second) {
    name = namer.IdForDatabase("job_", now + second * kOneSecond);
    try {
      FCouch2->CreateDatabase(name);
      return name;
    } catch (const ECouchError_DbExists&) {
      // a job made in the same second: take the next one
    }
  }
  throw EGeneralError("Job database " + name + " already exists");
}

TJson TParallelImportJob::Restore(TJobArchiveReader& archive, const TJson& status, const std::string& dbName,
                                  const std::string& jobName) {
  // One page read and uploaded at a time; the job's own index document is
  // kept when it is among them.
  TCouchBulkLoader loader(TSettings::Get()->databaseUrl);
  TJson carriedIndex;
  for (std::size_t i = 0; i < archive.PageCount(); ++i) {
    TJson page = archive.ReadPage(i);
    for (TJson& doc : page) {
      const std::string id = TextMember(doc, "_id");
      if (id == jobName) carriedIndex = doc;
      // The job is filed under its tidied name; its status names it the
      // same way, or every later look-up by the status's name (the score
      // update, the recalculation) misses the index entry.
      if (id == "status" && TextMember(status, "name") != jobName) doc["name"] = jobName;
    }
    for (std::size_t first = 0; first < page.size(); first += kJobArchivePageSize) {
      const std::size_t last = std::min(page.size(), first + kJobArchivePageSize);
      loader.Load(dbName, TJson(page.begin() + static_cast<std::ptrdiff_t>(first),
                                page.begin() + static_cast<std::ptrdiff_t>(last)));
    }
  }
  for (const TDesignDoc& design :
       {TDesignDoc::CreateJobDesign(), TDesignDoc::CreateReportDesign(), TDesignDoc::CreateG7Design()})
    InstallDesignDocument(*FCouch2, dbName, design);

  std::string targetsetName;
  try {
    targetsetName = TextMember(FCouch2->GetDocument(dbName, "targetset"), "name");
  } catch (const ECouchError_NotFound&) {
    // a job without a target set is named without one in its new record
  }
  // The job's own index document: one carried among the job's documents,
  // else the archive's "index.json".
  TJson index = carriedIndex.is_object() ? std::move(carriedIndex) : archive.ReadIndex();
  if (index.is_object()) return RegisterArchivedIndex(std::move(index), dbName, jobName);
  return RegisterNewIndex(status, dbName, jobName, targetsetName);
}

TJson TParallelImportJob::RegisterArchivedIndex(TJson doc, const std::string& dbName, const std::string& jobName) {
  // Of the server's own members only the id and the attachments stay: no
  // revision (the entry is new here), no deletion mark, no revision history.
  for (auto it = doc.begin(); it != doc.end();) {
    if (!it.key().empty() && it.key()[0] == '_' && it.key() != "_id" && it.key() != "_attachments")
      it = doc.erase(it);
    else
      ++it;
  }
  doc["_id"] = jobName;
  doc["db_name"] = dbName;
  // Without a revision only attachments carried inline can be saved; stubs
  // would point at a revision the jobs index does not have.
  if (const auto attachments = doc.find("_attachments"); attachments != doc.end()) {
    TJson inline_ = TJson::object();
    if (attachments->is_object())
      for (auto it = attachments->begin(); it != attachments->end(); ++it)
        if (it->is_object() && it->contains("data") && !it->value("stub", false)) inline_[it.key()] = *it;
    if (inline_.empty()) doc.erase("_attachments");
    else *attachments = std::move(inline_);
  }
  // A plain save: it also re-creates an entry that was deleted earlier.
  FCouch2->SaveBulk(kJobsIndexDB, TJson::array({doc}));
  try {
    return FCouch2->GetDocument(kJobsIndexDB, jobName);
  } catch (const std::exception& e) {
    spdlog::warn("Index document of the imported job {} cannot be read: {}", jobName, e.what());
    Fail("Problem opening job index document");
  }
}

TJson TParallelImportJob::RegisterNewIndex(const TJson& status, const std::string& dbName, const std::string& jobName,
                                           const std::string& targetsetName) {
  TJobIndexDoc index;
  index._id = jobName;
  index.db_name = dbName;
  index.timestamp = TStr::GetISODate(Now(), false);
  index.customer = TextMember(status, "customer");
  index.logged_username = Parameters().Exists("LoggedUser") ? Parameters()["LoggedUser"].AsString() : std::string();
  index.targetset = targetsetName;
  TJson json = ToJson(index);
  TJobIndexDoc::ExtractInvalidAttachments(json);
  json.erase("_attachments");
  json["_rev"] = FCouch2->SaveDocumentRev(kJobsIndexDB, json);
  return json;
}

}  // namespace vel
