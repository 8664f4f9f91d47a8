#pragma once
// The program's settings documents in the central database "velmora-central":
// the report configuration "config-report", the current-report state
// "current-report", the PDF printout layouts "pdf_config" and the common
// configuration "config-common".
#include <cstdint>
#include <string>
#include <vector>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

// "config-report": language, hot folders and their auto-match documents,
// remote job sources, report file name templates, SVF naming, CTP export
// schedules, mail and PDF settings. smtp_password is a secret that earlier
// versions kept here: start-up moves it to the settings file and the
// document keeps it empty (see TSettings).
struct TConfigReportDoc {
  std::string _id;
  std::string _rev;
  std::string language;
  std::int32_t jobs_list_sort_direction = 0;
  std::string jobs_list_sort_field;
  std::string folder_scan_path;
  bool startup_watch = false;
  std::string folder_source_1;
  std::string folder_source_2;
  std::string folder_source_3;
  std::string automatch_source_1;
  std::string automatch_source_2;
  std::string automatch_source_3;
  std::string company_name;
  std::string company_logo_path;
  std::string remote_source_1;
  bool remote_source_enabled_1 = false;
  std::string remote_source_type_1;  // "QDMove"
  std::string remote_source_2;
  bool remote_source_enabled_2 = false;
  std::string remote_source_type_2;  // "QDMove"
  std::int32_t active_monitor = 0;
  std::vector<std::string> setup_targetsets;  // target sets chosen at set-up
  std::string template_sheet_report;          // report file names with <tokens>
  std::string template_production_report;
  TJson saved_job_filters;  // filter name -> filter object of the page
  std::string svf_projectname;
  std::string svf_pressname_separator;
  std::string svf_pressname_field1;
  std::string svf_pressname_field2;
  TJson schedule_vozev;  // schedules of the automatic CTP export
  std::string smtp_host;
  std::int32_t smtp_port = 0;  // 587
  bool smtp_use_authentication = false;
  std::string smtp_user;
  std::string smtp_password;
  std::string smtp_from;
  std::string smtp_to;
  TJson email_recipients;
  bool score_without_percentage = false;
  // What follows a PDF export: "explore", "open", "print" or "" (nothing).
  // "explore" only when the document has no such member; a stored "" stays.
  std::string after_pdf = "explore";
  std::string pdf_output_path;
  std::string pdf_printer;
  bool upgraded_targetsets_moved = false;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TConfigReportDoc>& Fields();
};

// "current-report": the job list's sort and the current job.
struct TCurrentReportDoc {
  std::string _id;  // "current-report"
  std::string _rev;
  std::string jobs_list_sort_field;  // "_id"
  std::int32_t jobs_list_sort_direction = 0;
  std::string currentjob_name;
  std::string currentjob_db;
  TJson sources_status;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TCurrentReportDoc>& Fields();
};

// One printout layout: its name and one switch per report section.
struct TPDFPrintouts {
  std::string name;
  bool job_details = false;
  bool printing_conditions = false;
  bool measurement_numbers = false;
  bool summary = false;
  bool dotgain = false;
  bool signature = false;
  bool lab_graphs = false;
  bool tvi_graphs = false;
  bool g7_graphs = false;
  bool ctp_graphs = false;
  bool sheet_counter = false;
  bool deltae_trend = false;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPDFPrintouts>& Fields();
};

// "pdf_config": the PDF printout layouts.
struct TPDFConfigDoc {
  std::string _id;  // "pdf_config"
  std::string _rev;
  std::vector<TPDFPrintouts> pdf_printouts;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TPDFConfigDoc>& Fields();
};

// "config-common".
struct TConfigDoc {
  std::string _id;
  std::string _rev;
  std::string press;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TConfigDoc>& Fields();
};

}  // namespace vel
