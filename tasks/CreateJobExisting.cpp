// The job creation task for a known job: a side scanned for the first time
// gets its units and ink targets in the job's press.
#include <fmt/format.h>

#include <algorithm>

#include "documents/DocText.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelCreateJob.h"

namespace vel {

// Adds the units of the side a perfecting job still lacks. report_units_added holds 1 once the
// front is filed and 2 once the back is, so a Front scan is taken only at 2, a Back scan only at
// 1, and at 3 nothing is left to add. The press document is saved only after AddSideUnitsToPress
// has returned true.
void TParallelCreateJob::AddSecondSideUnits(const std::string& side) {
  TPressDoc press = JobPress(FDB);
  const int added = press.report_units_added;
  if (press.perfector_position <= 0 || added >= 3) return;
  if (!((side == "Front" && added == 2) || (side == "Back" && added == 1))) return;
  if (AddSideUnitsToPress(press, side)) {
    TJson json = ToJson(press);
    ForgetJobPress();
    FCouch->SaveDocument(FDB, json);
  }
}

bool TParallelCreateJob::AddSideUnitsToPress(TPressDoc& press, const std::string& side) {
  const TAutoMatchDoc jobAutoMatch = FromJson<TAutoMatchDoc>(JobAutoMatch());
  const bool front = side == "Front";
  const int firstUnit = front ? 0 : press.perfector_position;
  const int increment = front ? 1 : 2;
  // With 8 units and the perfector position at 4, a back scan starts at index 4 and has 4 units
  // available; its first ink lands on unit 5.
  const int available = static_cast<int>(press.unit_perfecting.size()) - firstUnit;
  if (static_cast<int>(FInksDetected.size()) > available)
    Fail(fmt::format("Insufficient number of units on press. Scanfile has {} units, press has {}",
                     FInksDetected.size(), available));

  // Ink -> unit number, one unit per ink, in the order the inks came.
  std::vector<std::pair<std::string, int>> inkUnits;
  for (std::size_t i = 0; i < FInksDetected.size(); ++i) {
    std::string name = ResolveInkAlias(FInksDetected[i]);
    if (IsProcessInk(name)) name = doctext::Lower(name);
    const int index = firstUnit + static_cast<int>(i);
    press.unit_perfecting[index].color_name = name;
    auto found = std::find_if(inkUnits.begin(), inkUnits.end(), [&](const auto& entry) { return entry.first == name; });
    // An ink that comes twice keeps one entry with its later unit: on units 1 and 3 both get the
    // colour name, but only inktarget_3 is written.
    if (found != inkUnits.end())
      found->second = index + 1;
    else
      inkUnits.emplace_back(name, index + 1);
  }
  press.report_units_added += increment;

  std::vector<std::string> missing;
  for (const auto& [name, unit] : inkUnits) {
    TJson doc;
    if (IsProcessInk(name)) {
      FCouch->AddQueryParam("key", WriteJson(TJson(name)));
      FCouch->AddQueryParam("include_docs", "true");
      const TJson rows = FCouch->GetView(FDB, "job", "inktargets");
      if (rows.size() != 1 || !rows[0].value("doc", TJson()).is_object()) Fail("Inktarget for " + name + " not found");
      doc = rows[0]["doc"];
    } else {
      doc = FindSpotInktarget(jobAutoMatch.spot_targetset, name);
      if (doc.is_null()) {
        missing.push_back(name);
        continue;
      }
      // InksChanged compares color_id with the alias-resolved inks of a scan, so the copy has to
      // carry the resolved name.
      doc["color_id"] = name;
    }
    doc["_id"] = "inktarget_" + std::to_string(unit);
    // The revision belongs to the document copied from; sent along under another id, it would make
    // CouchDB answer with a conflict.
    doc.erase("_rev");
    doc["unit_number"] = unit;
    FCouch->SaveDocument(FDB, doc);
  }
  if (!missing.empty()) {
    currentStatus["missing_spots"] = missing;
    Fail("spots");
  }
  return true;
}

}  // namespace vel
