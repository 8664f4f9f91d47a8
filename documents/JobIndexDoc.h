#pragma once
// A job's entry in the jobs index database "velmora-jobs-report" (id = the
// job's name): what the job list shows, sorts and filters by without opening
// the job's own database, with the preview images as attachments.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Json.h"
#include "couch/CouchDBAttachment.h"
#include "documents/CouchAttachmentJson.h"
#include "documents/JsonMapping.h"

namespace vel {

// The preview images ("_attachments").
struct TJobPreviews {
  TCouchDBAttachment front;        // "front.png"
  TCouchDBAttachment front_thumb;  // "front_thumb.png"
  TCouchDBAttachment back;         // "back.png"
  TCouchDBAttachment back_thumb;   // "back_thumb.png"

  static const TFieldTable<TJobPreviews>& Fields();
};

struct TJobSheet {
  std::int32_t number = 0;
  std::string side;
  std::string db_name;
  std::string timestamp;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TJobSheet>& Fields();
};

struct TJobIndexDoc {
  std::string _id;  // the job's name
  std::string _rev;
  TJobPreviews _attachments;
  std::string colorbar_front;
  std::string colorbar_back;
  std::string customer;
  std::string db_name;  // the job's database ("job_" + time stamp)
  std::string targetset;
  std::string scoring_sheet;
  std::string press;
  std::string timestamp;
  std::string logged_username;
  TJson inks;
  std::string last_measurement_date;
  std::int32_t number_of_scans = 0;
  std::string production_started_at;
  std::int32_t number_of_production_scans = 0;
  std::string operator_comments;
  double current_scoring = 0;  // the job's score
  std::string current_scoring_color;  // "success", "warn" or "error"
  TJson report;
  double current_scoring_solids = 0;
  double current_scoring_spots = 0;
  double current_scoring_dotgain = 0;
  double current_scoring_overprints = 0;
  double current_scoring_grays = 0;
  double current_scoring_paper = 0;
  double current_scoring_midtone = 0;
  double current_scoring_sheet_conistency = 0;  // the stored key is spelt "conistency"
  std::vector<TJobSheet> sheets;
  std::vector<std::int64_t> sheet_counter_makeready;
  std::vector<std::int64_t> sheet_counter_production;
  std::int64_t sheets_counted_total = 0;
  std::int64_t sheets_counted_at_production = 0;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TJobIndexDoc>& Fields();

  // A database name: prefix + the local time (now when setTime is 0) as
  // yyyy-mm-ddThh:nn:ss, with every ":", "." and "T" of the whole text made
  // "-" and every "Z" removed, e.g. job_2017-05-03-10-11-12.
  std::string IdForDatabase(const std::string& prefix, TDateTime setTime) const;

  // Before an index document is saved again: its "_attachments" keep only the
  // entries that are stubs of attachments on the server; the member is
  // removed when none is left. Changes json in place and returns it.
  static TJson& ExtractInvalidAttachments(TJson& json);
};

}  // namespace vel
