/*
 * Maps an entry of the jobs index to and from JSON, builds database names and trims the
 * attachments of JSON about to be saved. The tables nest: reading a document through
 * TJobIndexDoc's table reaches TJobPreviews' table at "_attachments" and TJobSheet's table for the
 * elements of "sheets". ExtractInvalidAttachments uses no table and works on finished JSON, so it
 * comes after the record has been turned into JSON.
 */
#include "documents/JobIndexDoc.h"

#include "common/Str.h"

namespace vel {

const TFieldTable<TJobPreviews>& TJobPreviews::Fields() {
  using P = TJobPreviews;
  // The keys are attachment names, whose dot no member name can hold. TJobPreviews has no
  // undeclared member, so an attachment under another name is dropped on reading and not written
  // back with the record.
  static const TFieldTable<P> table(Field("front.png", &P::front), Field("front_thumb.png", &P::front_thumb),
                                    Field("back.png", &P::back), Field("back_thumb.png", &P::back_thumb));
  return table;
}

const TFieldTable<TJobSheet>& TJobSheet::Fields() {
  using S = TJobSheet;
  static const TFieldTable<S> table(Field("number", &S::number), Field("side", &S::side),
                                    Field("db_name", &S::db_name), Field("timestamp", &S::timestamp));
  return table;
}

const TFieldTable<TJobIndexDoc>& TJobIndexDoc::Fields() {
  using J = TJobIndexDoc;
  // The keys must differ from one another: a duplicate throws std::logic_error while the table is
  // built, on the first call. Because "_attachments" is a field here, it is written even while
  // "_rev" is empty.
  static const TFieldTable<J> table(
      Field("_id", &J::_id), Field("_rev", &J::_rev), Field("_attachments", &J::_attachments),
      Field("colorbar_front", &J::colorbar_front), Field("colorbar_back", &J::colorbar_back),
      Field("customer", &J::customer), Field("db_name", &J::db_name), Field("targetset", &J::targetset),
      Field("scoring_sheet", &J::scoring_sheet), Field("press", &J::press), Field("timestamp", &J::timestamp),
      Field("logged_username", &J::logged_username), Field("inks", &J::inks),
      Field("last_measurement_date", &J::last_measurement_date), Field("number_of_scans", &J::number_of_scans),
      Field("production_started_at", &J::production_started_at),
      Field("number_of_production_scans", &J::number_of_production_scans),
      Field("operator_comments", &J::operator_comments), Field("current_scoring", &J::current_scoring),
      Field("current_scoring_color", &J::current_scoring_color), Field("report", &J::report),
      Field("current_scoring_solids", &J::current_scoring_solids),
      Field("current_scoring_spots", &J::current_scoring_spots),
      Field("current_scoring_dotgain", &J::current_scoring_dotgain),
      Field("current_scoring_overprints", &J::current_scoring_overprints),
      Field("current_scoring_grays", &J::current_scoring_grays),
      Field("current_scoring_paper", &J::current_scoring_paper),
      Field("current_scoring_midtone", &J::current_scoring_midtone),
      Field("current_scoring_sheet_conistency", &J::current_scoring_sheet_conistency), Field("sheets", &J::sheets),
      Field("sheet_counter_makeready", &J::sheet_counter_makeready),
      Field("sheet_counter_production", &J::sheet_counter_production),
      Field("sheets_counted_total", &J::sheets_counted_total),
      Field("sheets_counted_at_production", &J::sheets_counted_at_production));
  return table;
}

std::string TJobIndexDoc::IdForDatabase(const std::string& prefix, TDateTime setTime) const {
  // 0 stands for "no time given", so the date-time 0 itself, 1899-12-30, cannot be asked for.
  const TDateTime time = setTime == 0 ? Now() : setTime;
  std::string text = prefix + TStr::GetISODate(time, false);
  std::string id;
  id.reserve(text.size());
  // The prefix passes through the same replacement, so "T1_" comes out as "-1_".
  for (const char c : text) {
    if (c == 'Z') continue;
    id.push_back(c == ':' || c == '.' || c == 'T' ? '-' : c);
  }
  return id;
}

TJson& TJobIndexDoc::ExtractInvalidAttachments(TJson& json) {
  if (!json.is_object()) return json;
  const auto attachments = json.find("_attachments");
  if (attachments == json.end()) return json;
  TJson kept = TJson::object();
  if (attachments->is_object()) {
    for (auto entry = attachments->begin(); entry != attachments->end(); ++entry) {
      if (!entry->is_object()) continue;
      const auto stub = entry->find("stub");
      // The kind is checked first because get<bool>() throws on a value that is not Boolean;
      // "stub": "true" as text does not count.
      if (stub != entry->end() && stub->is_boolean() && stub->get<bool>()) kept[entry.key()] = *entry;
    }
  }
  // Also true when "_attachments" is no object, for instance null, so that member is removed too.
  if (kept.empty()) {
    json.erase("_attachments");
  } else {
    *attachments = std::move(kept);
  }
  return json;
}

}  // namespace vel
