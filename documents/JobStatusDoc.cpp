/*
 * Ties the job's running state to the JSON of its "status" document through one table of keys and
 * member pointers. Writing walks the table in order and reading looks each key up in it, so a
 * struct member without an entry here is neither saved nor loaded. The record has no
 * "_attachments" field: stubs that were read wait in undeclared and are written back only while
 * "_rev" is not empty.
 */
#include "documents/JobStatusDoc.h"

namespace vel {

// Giving a field to a key that was undeclared so far moves its value from undeclared into the
// member on the next read. It is converted to the member's type there, and a value of the wrong
// kind becomes empty.
const TFieldTable<TJobStatusDoc>& TJobStatusDoc::Fields() {
  using S = TJobStatusDoc;
  // A record with an empty _id is written with "status". On reading, the default acts only if the
  // key is present: "_id": "" gives "status", while JSON without "_id" leaves the member as it
  // was. The counters have no default, so 0 is written as 0.
  static const TFieldTable<S> table(
      Field("_id", &S::_id).Default("status"), Field("_rev", &S::_rev), Field("name", &S::name),
      Field("customer", &S::customer), Field("created", &S::created),
      Field("most_recent_sheet", &S::most_recent_sheet), Field("ok_sheet_number_front", &S::ok_sheet_number_front),
      Field("ok_sheet_number_back", &S::ok_sheet_number_back),
      Field("production_number_front", &S::production_number_front),
      Field("production_number_back", &S::production_number_back),
      Field("production_started_at", &S::production_started_at),
      Field("last_measurement_time", &S::last_measurement_time),
      Field("sheet_counter_front", &S::sheet_counter_front), Field("sheet_counter_back", &S::sheet_counter_back),
      Field("sheet_counter_makeready", &S::sheet_counter_makeready),
      Field("sheet_counter_production", &S::sheet_counter_production),
      Field("sheet_counter_start_production_front", &S::sheet_counter_start_production_front),
      Field("sheet_counter_start_production_back", &S::sheet_counter_start_production_back),
      Field("sheet_counter_end_job_front", &S::sheet_counter_end_job_front),
      Field("sheet_counter_end_job_back", &S::sheet_counter_end_job_back),
      Field("sheet_counter_manual_diff", &S::sheet_counter_manual_diff),
      Field("transfer_active_front", &S::transfer_active_front),
      Field("transfer_active_back", &S::transfer_active_back),
      Field("transfer_counter_front", &S::transfer_counter_front),
      Field("transfer_counter_back", &S::transfer_counter_back), Field("paper_thickness", &S::paper_thickness),
      Field("auto_measurement_export", &S::auto_measurement_export), Field("dry_active", &S::dry_active),
      Field("logged_username", &S::logged_username), Field("paper_calibrated", &S::paper_calibrated),
      Field("last_instrument_used", &S::last_instrument_used),
      Field("measurement_condition", &S::measurement_condition), Field("auto_transfer", &S::auto_transfer),
      Field("reports_trend_disabled", &S::reports_trend_disabled),
      Field("inline_system_active", &S::inline_system_active), Field("excluded_keys", &S::excluded_keys),
      Field("prepress_sheet_number", &S::prepress_sheet_number),
      Field("prepress_sheet_side", &S::prepress_sheet_side), Field("scan_length", &S::scan_length),
      Field("targetset", &S::targetset), Field("paper_type_id", &S::paper_type_id),
      Field("kba_transfer_rate", &S::kba_transfer_rate), Field("inline_counter", &S::inline_counter),
      Field("patches_on_units_front", &S::patches_on_units_front),
      Field("patches_on_keys_front", &S::patches_on_keys_front),
      Field("patches_on_channel_front", &S::patches_on_channel_front),
      Field("patches_on_units_back", &S::patches_on_units_back),
      Field("patches_on_keys_back", &S::patches_on_keys_back),
      Field("patches_on_channel_back", &S::patches_on_channel_back));
  return table;
}

}  // namespace vel
