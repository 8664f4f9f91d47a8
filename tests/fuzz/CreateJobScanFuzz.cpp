// Any bytes as the scan that the job creation task files: a JMF message or an
// SVF sheet text read for its job, press units, inks, spot targets and time
// stamp, against an in-memory database with the sheet-fed world (a 4-unit
// and a perfecting 8-unit press, the ISO target set, a spot ink target).
// The first byte chooses: bit 0 the SVF reader (else JMF), bit 1 a jobs
// index that already knows the scan's job "Catalogue 2024-311", bit 2 the
// perfecting press. The task always ends and answers "done" with a job that
// has its press and status, or an error; never a crash or a hang.
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Json.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/TaskControl.h"
#include "tasks/TaskSettings.h"
#include "tests/fuzz/MemoryCouch.h"

namespace {

using vel::TJson;
using vel::fuzz::TMemoryCouch;

constexpr const char* kKnownJob = "Catalogue 2024-311";

TJson InkTarget(const std::string& colorId, std::vector<double> lab) {
  return {{"_id", "inktarget_targetset_ISO_" + colorId},
          {"type", "inktarget"},
          {"targetset_id", "targetset_ISO"},
          {"color", colorId},
          {"color_id", colorId},
          {"lab", {{"target", lab}}},
          {"density", {{"target", 1.4}, {"tolerance", {0.05, 0.1}}}},
          {"delta_e", {{"tolerance", {5, 6}}}}};
}

TMemoryCouch World(bool jobKnown) {
  TMemoryCouch db;
  const std::string central = "velmora-central";
  for (const char* name : {"velmora-central", "velmora-jobs-report", "velmora-colors", "velmora-spots"})
    db.CreateDatabase(name);
  db.Put(central, {{"_id", "am1"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_ISO"},
                   {"scoring", "scoring_std"}});
  db.Put(central, {{"_id", "am_perfecting"}, {"type", "automatch"}, {"press", "press_8"},
                   {"targetset", "targetset_ISO"}, {"spot_targetset", "spots_pantone"}});
  db.Put(central, {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
                   {"ink_keys", {{"count", 24}}}});
  db.Put(central, {{"_id", "press_8"}, {"type", "press"}, {"name", "XL 8 P"}, {"number_of_units", 8},
                   {"perfector_position", 4}, {"ink_keys", {{"count", 24}}}});
  db.Put(central, {{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"}});
  db.Put(central, {{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}});
  db.Put(central, {{"_id", "config-report"}, {"svf_projectname", "Customer"},
                   {"svf_pressname_field1", "Targetset"}, {"svf_pressname_separator", " "}});
  db.Put(central, {{"_id", "aliases"}, {"Schwarz", "black"}, {"P(\\d+)", "PANTONE \\1 C"}});
  db.Put(central, {{"_id", "aliases_ext"}, {"Gold", "targetset_ISO"}});
  db.Put(central, {{"_id", "targetset_aliases"}, {"ISO Coated v2", "targetset_ISO"}, {"Speedmaster", "targetset_ISO"}});
  db.Put("velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}});

  const std::pair<const char*, std::vector<double>> process[] = {
      {"black", {16, 0, 0}}, {"cyan", {55, -37, -50}}, {"magenta", {48, 74, -3}}, {"yellow", {89, -5, 93}}};
  TJson inks = TJson::array();
  for (const auto& [ink, lab] : process) {
    const TJson target = InkTarget(ink, lab);
    db.Put(central, target);
    inks.push_back({{"id", target["_id"]}, {"key", {"targetset_ISO", ink}}, {"doc", target}});
  }
  db.views[central + "/config/inktargets"] = inks;
  db.views[central + "/config/targetsets"] = TJson::array({{{"id", "targetset_ISO"}, {"key", "ISO Coated v2"}}});
  const TJson spot = {{"_id", "spot_gold"}, {"type", "inktarget"}, {"color_id", "Gold"}, {"lab", {{"target", {70, 5, 60}}}}};
  db.views["velmora-spots/config/inktargets_reports"] = TJson::array({{{"id", "spot_gold"}, {"doc", spot}}});
  db.views["velmora-spots/config/inktargets"] =
      TJson::array({{{"id", "tolerances"}, {"doc", {{"delta_e", {{"tolerance", {2, 3, 4, 5}}}}, {"dotgain", TJson::object()}}}}});

  if (jobKnown) {
    // A front side filed before on the perfecting press.
    db.Put("velmora-jobs-report", {{"_id", kKnownJob}, {"type", "job"}, {"db_name", "job_known"}});
    db.CreateDatabase("job_known");
    TJson units = TJson::array();
    for (int i = 0; i < 8; ++i) units.push_back({{"color_name", i < 4 ? inks[i]["key"][1] : TJson("empty")}});
    db.Put("job_known", {{"_id", "press"}, {"type", "press"}, {"name", "XL 8 P"}, {"number_of_units", 8},
                         {"perfector_position", 4}, {"unit_perfecting", units}, {"report_units_added", 1}});
    db.Put("job_known", {{"_id", "automatch"}, {"type", "automatch"}, {"press", "press_8"},
                         {"targetset", "targetset_ISO"}});
    for (int unit = 1; unit <= 4; ++unit) {
      TJson target = inks[unit - 1]["doc"];
      target["_id"] = "inktarget_" + std::to_string(unit);
      target["unit_number"] = unit;
      db.Put("job_known", target);
    }
    db.views["job_known/job/inktargets"] = TJson::array({{{"id", "inktarget_1"}, {"doc", inks[0]["doc"]}}});
  }
  return db;
}

// Opens the task's clients on the in-memory database.
class TCreateJobInMemory : public vel::TParallelCreateJob {
 public:
  explicit TCreateJobInMemory(std::shared_ptr<TMemoryCouch> db) {
    FCouch = db;
    FCouch2 = db;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
  vel::TTaskSettings::SetEndPauses(false);
  vel::TTaskSettings::SetBodyPauses(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string scan(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const TMemoryCouch unknownJob = World(false), knownJob = World(true);
  auto db = std::make_shared<TMemoryCouch>((choice & 2) ? knownJob : unknownJob);

  auto loop = std::make_shared<vel::TManualMainLoop>();
  TJson last;
  auto task = vel::TTaskControl::Create(std::make_shared<TCreateJobInMemory>(db), "create job", loop);
  task->SetParameter("AutoMatch", (choice & 4) ? "am_perfecting" : "am1");
  task->SetParameter((choice & 1) ? "SVFScan" : "XMLScan", scan);
  task->SetParameter("FilePath", "/in/scan");
  task->OnMessage([&last](vel::TTaskControl&, const vel::TTaskMessage& msg) { last = TJson::parse(msg.Data); });
  task->Run();
  if (!task->WaitFor(std::chrono::seconds(30))) std::abort();  // a hang
  loop->RunPending();

  if (!last.is_object() || !last.contains("status")) std::abort();  // the owner was not told how it ended
  if (last["status"] == "done" && !last.value("error", false)) {
    const std::string job = last.value("db_name", "");
    if (!db->IsDocumentAvailable(job, "press")) std::abort();
  }
  return 0;
}
