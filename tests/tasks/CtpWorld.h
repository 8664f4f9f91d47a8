#pragma once
// Job databases with hand-made processed measurements for the plate-export
// tasks: each job has its press (units and their colours), target set, ink
// targets, status and the job design's views that the tasks read. The jobs
// index and the export log database start empty for every test.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Str.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelAutoCTP.h"
#include "tasks/ParallelExportCTP.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {

// A solid patch of a unit: colour difference, density and CIELAB.
struct TCtpSolid {
  int unit;
  double deltaE, density;
  double L, a, b;
};

// A tint patch of a unit: printed tone value at a position.
struct TCtpTone {
  int unit;
  int position;
  double value;
};

struct TCtpSheet {
  int number;
  std::vector<TCtpSolid> solids;
  std::vector<TCtpTone> tones;
  std::string side = "Front";
  bool deleted = false;
};

struct TCtpJob {
  std::string press = "XL 106";
  std::string targetset = "ISO Coated";
  std::vector<std::string> units = {"black", "cyan"};  // colour of unit 1, 2, ...
  std::vector<TCtpSheet> sheets;
  TJson status = TJson::object();
};

inline TJson CtpSheetDoc(const TCtpSheet& sheet) {
  TJson patches = TJson::array();
  for (const TCtpSolid& s : sheet.solids)
    patches.push_back({{"PatchType", "Solid"},
                       {"UnitNumber", s.unit},
                       {"DeltaE", s.deltaE},
                       {"Density", s.density},
                       {"LAB", {{"L", s.L}, {"a", s.a}, {"b", s.b}}}});
  for (const TCtpTone& t : sheet.tones)
    patches.push_back(
        {{"PatchType", "Tint"}, {"UnitNumber", t.unit}, {"TVIPosition", t.position}, {"TVICalculatedValue", t.value}});
  TJson doc = {{"_id", "measurement_" + std::to_string(sheet.number)},
               {"type", "processed-measurement"},
               {"Number", sheet.number},
               {"Side", sheet.side},
               {"WebSpeed", 12000},
               {"Patches", patches}};
  if (sheet.deleted) doc["IsDeleted"] = true;
  return doc;
}

class CtpWorldFixture : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    // Each test starts with an empty log and an empty jobs index.
    client->DeleteDatabase(kCtpExportDB);
    client->DeleteDatabase(kJobsIndexDB);
    InstallObjectDatabaseDesigns(*client);
    EnsureDatabase(kJobsIndexDB);
    InstallDesignDocument(*client, kJobsIndexDB, TDesignDoc::CreateJobsIndexDesign());
  }

  // The job design's views that the tasks read, from their resources.
  static TDesignDoc JobViews() {
    TDesignDoc design;
    design._id = "_design/job";
    design.version = 1;
    const std::pair<const char*, const char*> views[] = {
        {"inktargets", ""},       {"measurements", ""},         {"measurements_side", ""},
        {"deltae_avg", "_stats"}, {"density_avg", "_stats"},    {"print_lab", "_sum"},
        {"dotgain_avg_report", "_stats"}};
    for (const auto& [name, reduce] : views) {
      std::string resource = std::string("JOB_VIEW_") + name;
      for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      design.AddView(name, TStr::ReadTextResource(resource), reduce);
    }
    return design;
  }

  // A new job database; listed in the jobs index when `time` is not empty.
  std::string MakeJob(const TCtpJob& job, const std::string& time = "") {
    const std::string db = NewDatabase();
    InstallDesignDocument(*client, db, JobViews());
    TJson units = TJson::array();
    for (const std::string& colour : job.units) units.push_back({{"color_name", colour}});
    Put(db, {{"_id", "press"},
             {"type", "press"},
             {"name", job.press},
             {"machine_type", "sheetfed"},
             {"perfector_position", 0},
             {"unit_nonperfecting", units}});
    Put(db, {{"_id", "targetset"}, {"type", "targetset"}, {"name", job.targetset}, {"gray_setup", ""}});
    TJson docs = TJson::array();
    const std::map<std::string, double> densities = {
        {"black", 1.8}, {"cyan", 1.45}, {"magenta", 1.4}, {"yellow", 1.05}};
    for (const auto& [colour, density] : densities)
      docs.push_back({{"_id", "inktarget_targetset_ISO_" + colour},
                      {"type", "inktarget"},
                      {"color", colour},
                      {"color_id", colour},
                      {"density", {{"target", density}}}});
    TJson status = job.status;
    status["_id"] = "status";
    docs.push_back(status);
    for (const TCtpSheet& sheet : job.sheets) docs.push_back(CtpSheetDoc(sheet));
    client->SaveBulk(db, docs);
    if (!time.empty())
      Put(kJobsIndexDB, {{"_id", "job " + db},
                         {"type", "job"},
                         {"db_name", db},
                         {"press", job.press},
                         {"targetset", job.targetset},
                         {"timestamp", time}});
    return db;
  }

  // A log document of an export of that press and target set at that time.
  void PutLog(const std::string& press, const std::string& targetset, const std::string& time) {
    TJson log = {{"type", "log"}, {"press", press}, {"targetset", targetset}, {"timestamp", time}};
    client->SaveDocument(kCtpExportDB, log);
  }

  // Every log document, in the order of the log view (press, target set,
  // time).
  TJson Logs() {
    client->StartQuery();
    client->AddQueryParam("include_docs", "true");
    TJson docs = TJson::array();
    for (const TJson& row : client->GetView(kCtpExportDB, kCtpDesign, "log")) docs.push_back(row["doc"]);
    return docs;
  }

  // The export document of that id, null when there is none.
  TJson ExportDoc(const std::string& id) {
    if (!client->IsDocumentAvailable(kCtpExportDB, id)) return nullptr;
    return client->GetDocument(kCtpExportDB, id);
  }

  // The member names in order; the server's own "_id" and "_rev" left out
  // (it places them where it likes).
  static std::vector<std::string> Keys(const TJson& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
      if (item.key() != "_id" && item.key() != "_rev") keys.push_back(item.key());
    return keys;
  }

  // The local time `days` before the fixed clock, as the documents write it.
  static std::string DaysAgo(double days) { return TStr::GetISODate(Now() - days, false); }

  std::vector<TJson> Export(const TJson& raw, const TJson& autoConfig = nullptr) {
    TTaskParams params = {{"Raw", WriteJson(raw)}, {"Screening", "AM"}, {"UseRemoteDB", false}, {"RemoteIP", ""}};
    if (!autoConfig.is_null()) params.push_back({"AutoConfig", WriteJson(autoConfig)});
    return RunTask(std::make_shared<TParallelExportCTP>(), params);
  }

  std::vector<TJson> Select(const TJson& config, int runImmediately = -1) {
    return RunTask(std::make_shared<TParallelAutoCTP>(), {{"Config", WriteJson(config)},
                                                          {"JobsDB", kJobsIndexDB},
                                                          {"RunIndexImmediately", runImmediately}});
  }

  // Noon of a fixed day: windows and log times never depend on the hour the
  // tests run.
  TFixedClockGuard clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours(12)};
};

}  // namespace vel::test
