#pragma once
// The document "status" of a job database: the job's running state (OK-sheet
// and production-start numbers per side, sheet counters, transfer flags, the
// patches on units and keys).
#include <cstdint>
#include <string>
#include <vector>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TJobStatusDoc {
  std::string _id;  // "status"
  std::string _rev;
  std::string name;
  std::string customer;
  std::string created;
  std::int64_t most_recent_sheet = 0;
  // Sheet numbers of the OK sheet and of the production start per side; 0 = not yet.
  std::int64_t ok_sheet_number_front = 0;
  std::int64_t ok_sheet_number_back = 0;
  std::int64_t production_number_front = 0;
  std::int64_t production_number_back = 0;
  std::string production_started_at;
  std::string last_measurement_time;
  std::int64_t sheet_counter_front = 0;
  std::int64_t sheet_counter_back = 0;
  std::vector<std::int64_t> sheet_counter_makeready;
  std::vector<std::int64_t> sheet_counter_production;
  std::int64_t sheet_counter_start_production_front = 0;
  std::int64_t sheet_counter_start_production_back = 0;
  std::int64_t sheet_counter_end_job_front = 0;
  std::int64_t sheet_counter_end_job_back = 0;
  std::int64_t sheet_counter_manual_diff = 0;
  bool transfer_active_front = false;
  bool transfer_active_back = false;
  std::int64_t transfer_counter_front = 0;
  std::int64_t transfer_counter_back = 0;
  std::int32_t paper_thickness = 0;
  bool auto_measurement_export = false;
  bool dry_active = false;
  std::string logged_username;
  bool paper_calibrated = false;
  std::string last_instrument_used;
  std::string measurement_condition;
  bool auto_transfer = false;
  TJson reports_trend_disabled;
  bool inline_system_active = false;
  TJson excluded_keys;
  std::int32_t prepress_sheet_number = 0;
  std::string prepress_sheet_side;
  std::int32_t scan_length = 0;
  std::string targetset;
  std::int32_t paper_type_id = 0;
  std::int32_t kba_transfer_rate = 0;
  std::int64_t inline_counter = 0;
  TJson patches_on_units_front;
  TJson patches_on_keys_front;
  TJson patches_on_channel_front;
  TJson patches_on_units_back;
  TJson patches_on_keys_back;
  TJson patches_on_channel_back;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TJobStatusDoc>& Fields();
};

}  // namespace vel
