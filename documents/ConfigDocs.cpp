/*
 * Ties the members of the settings documents to the names they carry in JSON. Each Fields() builds
 * its table once, on the first call, and hands out a reference to it, so callers share one table
 * per type. A new member needs both a declaration in its struct and a Field in the table here,
 * because the mapping by name rests on the table.
 */
#include "documents/ConfigDocs.h"

namespace vel {

const TFieldTable<TConfigReportDoc>& TConfigReportDoc::Fields() {
  using C = TConfigReportDoc;
  // The quoted names are those of the stored document: changing one cuts the member off from data
  // already saved, while the C++ member can be renamed without touching it. smtp_port starts at 0
  // in the struct; the 587 comes from Default(). smtp_password stays mapped so that a value still
  // held by an older document reaches the member.
  static const TFieldTable<C> table(
      Field("_id", &C::_id), Field("_rev", &C::_rev), Field("language", &C::language),
      Field("jobs_list_sort_direction", &C::jobs_list_sort_direction),
      Field("jobs_list_sort_field", &C::jobs_list_sort_field), Field("folder_scan_path", &C::folder_scan_path),
      Field("startup_watch", &C::startup_watch), Field("folder_source_1", &C::folder_source_1),
      Field("folder_source_2", &C::folder_source_2), Field("folder_source_3", &C::folder_source_3),
      Field("automatch_source_1", &C::automatch_source_1), Field("automatch_source_2", &C::automatch_source_2),
      Field("automatch_source_3", &C::automatch_source_3), Field("company_name", &C::company_name),
      Field("company_logo_path", &C::company_logo_path), Field("remote_source_1", &C::remote_source_1),
      Field("remote_source_enabled_1", &C::remote_source_enabled_1),
      Field("remote_source_type_1", &C::remote_source_type_1).Default("QDMove"),
      Field("remote_source_2", &C::remote_source_2), Field("remote_source_enabled_2", &C::remote_source_enabled_2),
      Field("remote_source_type_2", &C::remote_source_type_2).Default("QDMove"),
      Field("active_monitor", &C::active_monitor), Field("setup_targetsets", &C::setup_targetsets),
      Field("template_sheet_report", &C::template_sheet_report)
          .Default("<job>_<sheet_report>_<date>_<time>_<sheet_number>"),
      Field("template_production_report", &C::template_production_report)
          .Default("<job>_<production_report>_<date>_<time>"),
      Field("saved_job_filters", &C::saved_job_filters), Field("svf_projectname", &C::svf_projectname),
      Field("svf_pressname_separator", &C::svf_pressname_separator),
      Field("svf_pressname_field1", &C::svf_pressname_field1),
      Field("svf_pressname_field2", &C::svf_pressname_field2), Field("schedule_vozev", &C::schedule_vozev),
      Field("smtp_host", &C::smtp_host), Field("smtp_port", &C::smtp_port).Default(587),
      Field("smtp_use_authentication", &C::smtp_use_authentication), Field("smtp_user", &C::smtp_user),
      Field("smtp_password", &C::smtp_password), Field("smtp_from", &C::smtp_from), Field("smtp_to", &C::smtp_to),
      Field("email_recipients", &C::email_recipients),
      Field("score_without_percentage", &C::score_without_percentage),
      // No Default(): an empty choice is kept; a missing member keeps the
      // member's initial "explore".
      Field("after_pdf", &C::after_pdf), Field("pdf_output_path", &C::pdf_output_path),
      Field("pdf_printer", &C::pdf_printer), Field("upgraded_targetsets_moved", &C::upgraded_targetsets_moved));
  return table;
}

const TFieldTable<TCurrentReportDoc>& TCurrentReportDoc::Fields() {
  using C = TCurrentReportDoc;
  // A fresh TCurrentReportDoc has an empty _id and an empty jobs_list_sort_field; "current-report"
  // and "_id" come from these Default() calls. The sort direction has none and keeps its initial
  // 0.
  static const TFieldTable<C> table(
      Field("_id", &C::_id).Default("current-report"), Field("_rev", &C::_rev),
      Field("jobs_list_sort_field", &C::jobs_list_sort_field).Default("_id"),
      Field("jobs_list_sort_direction", &C::jobs_list_sort_direction),
      Field("currentjob_name", &C::currentjob_name), Field("currentjob_db", &C::currentjob_db),
      Field("sources_status", &C::sources_status));
  return table;
}

const TFieldTable<TPDFPrintouts>& TPDFPrintouts::Fields() {
  using P = TPDFPrintouts;
  // A layout is an object inside the "pdf_config" document, hence no _id or _rev. No switch has a
  // Default(), so one that the stored layout lacks keeps its initial false and that section stays
  // off.
  static const TFieldTable<P> table(
      Field("name", &P::name), Field("job_details", &P::job_details),
      Field("printing_conditions", &P::printing_conditions), Field("measurement_numbers", &P::measurement_numbers),
      Field("summary", &P::summary), Field("dotgain", &P::dotgain), Field("signature", &P::signature),
      Field("lab_graphs", &P::lab_graphs), Field("tvi_graphs", &P::tvi_graphs), Field("g7_graphs", &P::g7_graphs),
      Field("ctp_graphs", &P::ctp_graphs), Field("sheet_counter", &P::sheet_counter),
      Field("deltae_trend", &P::deltae_trend));
  return table;
}

const TFieldTable<TPDFConfigDoc>& TPDFConfigDoc::Fields() {
  using P = TPDFConfigDoc;
  // The layouts in pdf_printouts have their own table in TPDFPrintouts::Fields(), so a new section
  // switch is added there and not here.
  static const TFieldTable<P> table(Field("_id", &P::_id).Default("pdf_config"), Field("_rev", &P::_rev),
                                    Field("pdf_printouts", &P::pdf_printouts));
  return table;
}

const TFieldTable<TConfigDoc>& TConfigDoc::Fields() {
  // Here _id has no Default(), so a new TConfigDoc keeps an empty _id until a stored document or a
  // caller supplies one.
  static const TFieldTable<TConfigDoc> table(Field("_id", &TConfigDoc::_id), Field("_rev", &TConfigDoc::_rev),
                                             Field("press", &TConfigDoc::press));
  return table;
}

}  // namespace vel
