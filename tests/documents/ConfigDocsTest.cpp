/*
 * Checks the JSON round trip and the defaults of four configuration records. Each test reads a
 * stored text into its record, compares fields, and writes it again to see what was kept or filled
 * in. The point that differs between members is when a default applies: on reading, for a value
 * stored empty or zero, or only on writing, for a member that was missing. Default-constructed
 * records show what a first save would contain.
 */
#include <gtest/gtest.h>

#include <string>

#include "documents/ConfigDocs.h"
#include "documents/JsonWriter.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

TEST(ConfigReportDoc, RoundTripAndDefaults) {
  // The stored text mixes empty, zero and filled members on purpose, because the record treats
  // each of them differently from a missing one.
  const auto json = ordered_json::parse(R"({
    "_id": "config-report", "_rev": "2-b", "language": "de", "folder_source_1": "/scans/a",
    "remote_source_type_1": "", "setup_targetsets": ["fogra51", "fogra52"],
    "template_sheet_report": "", "saved_job_filters": {"mine": {"customer": "X"}},
    "schedule_vozev": [{"hour": 3}], "smtp_port": 0, "smtp_password": "s3cr\u00e9t",
    "email_recipients": ["a@example.org"], "after_pdf": "open", "upgraded_targetsets_moved": true
  })");
  const TConfigReportDoc doc = FromJson<TConfigReportDoc>(json);
  // Zero and empty count as not set for these three members, so they are replaced while reading:
  // port 0 becomes 587.
  EXPECT_EQ(doc.smtp_port, 587);
  EXPECT_EQ(doc.remote_source_type_1, "QDMove");
  EXPECT_EQ(doc.template_sheet_report, "<job>_<sheet_report>_<date>_<time>_<sheet_number>");
  // Missing members stay empty when read and get their defaults when written.
  EXPECT_EQ(doc.remote_source_type_2, "");
  EXPECT_EQ(doc.template_production_report, "");
  EXPECT_EQ(doc.setup_targetsets, (std::vector<std::string>{"fogra51", "fogra52"}));
  EXPECT_EQ(doc.smtp_password, "s3cr\u00e9t");
  EXPECT_EQ(doc.after_pdf, "open");

  const ordered_json written = ToJson(doc);
  test::ExpectMemberOrder(written, {"_id", "_rev", "language", "jobs_list_sort_direction"},
                          "upgraded_targetsets_moved", 44);
  // The filters and the schedule have no fixed layout in the record; their JSON has to come back
  // exactly as it was stored.
  EXPECT_EQ(written["saved_job_filters"], json["saved_job_filters"]);
  EXPECT_EQ(written["schedule_vozev"], json["schedule_vozev"]);
  EXPECT_EQ(written["smtp_port"], 587);
  // The second source was missing from the input and still empty after reading, so this default
  // comes from the writing step.
  EXPECT_EQ(written["remote_source_type_2"], "QDMove");
  EXPECT_EQ(written["template_production_report"], "<job>_<production_report>_<date>_<time>");
  EXPECT_NE(WriteJson(written).find(R"("smtp_password":"s3cr\u00e9t")"), std::string::npos);
  test::ExpectStableRoundTrip<TConfigReportDoc>(written);
}

// Covers the one member here whose empty value has a meaning of its own. Missing reads as
// "explore" at once, but a stored "" stays "" through reading and writing, unlike
// remote_source_type_1, where "" is replaced. Treating both alike would overwrite a stored empty
// choice.
TEST(ConfigReportDoc, AfterPdfDefaultsOnlyWhenMissing) {
  struct Case {
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {R"({})", "explore"},
      {R"({"after_pdf": ""})", ""},
      {R"({"after_pdf": "print"})", "print"},
  };
  for (const Case& c : cases) {
    const TConfigReportDoc doc = FromJson<TConfigReportDoc>(ordered_json::parse(c.stored));
    EXPECT_EQ(doc.after_pdf, c.read) << c.stored;
    EXPECT_EQ(ToJson(doc)["after_pdf"], c.read) << c.stored;
  }
  // A record that was never read from JSON gets the same defaults when it is written.
  const ordered_json fresh = ToJson(TConfigReportDoc{});
  EXPECT_EQ(fresh["after_pdf"], "explore");
  EXPECT_EQ(fresh["remote_source_type_1"], "QDMove");
  EXPECT_EQ(fresh["smtp_port"], 587);
}

TEST(CurrentReportDoc, RoundTripAndDefaults) {
  const ordered_json empty = ToJson(TCurrentReportDoc{});
  EXPECT_EQ(empty["_id"], "current-report");
  EXPECT_EQ(empty["jobs_list_sort_field"], "_id");
  // With no status known yet, the member is still written, as null.
  EXPECT_TRUE(empty["sources_status"].is_null());
  test::ExpectMemberOrder(empty, {"_id", "_rev", "jobs_list_sort_field", "jobs_list_sort_direction"},
                          "sources_status", 7);

  const auto json = ordered_json::parse(R"({
    "_id": "current-report", "_rev": "1-c", "jobs_list_sort_field": "customer", "jobs_list_sort_direction": -1,
    "currentjob_name": "Job A", "currentjob_db": "job_2024-03-01-10-00-00", "sources_status": {"1": "ok"}
  })");
  const TCurrentReportDoc doc = FromJson<TCurrentReportDoc>(json);
  EXPECT_EQ(doc.jobs_list_sort_direction, -1);
  // All seven members are present and filled, so no default applies and the output must equal the
  // input.
  EXPECT_EQ(ToJson(doc), json);
}

TEST(PDFConfigDoc, RoundTripAndDefaults) {
  const ordered_json empty = ToJson(TPDFConfigDoc{});
  // The id has a fixed default, while the list of printouts starts as an empty array.
  EXPECT_EQ(empty, ordered_json::parse(R"({"_id": "pdf_config", "_rev": "", "pdf_printouts": []})"));

  const auto json = ordered_json::parse(R"({
    "_id": "pdf_config", "pdf_printouts": [{"name": "Short", "summary": true, "deltae_trend": true}, {"name": "None"}]
  })");
  const TPDFConfigDoc doc = FromJson<TPDFConfigDoc>(json);
  ASSERT_EQ(doc.pdf_printouts.size(), 2u);
  EXPECT_TRUE(doc.pdf_printouts[0].summary);
  EXPECT_TRUE(doc.pdf_printouts[0].deltae_trend);
  // The second printout has only a name; flags missing from the input read as false.
  EXPECT_FALSE(doc.pdf_printouts[1].summary);
  const ordered_json written = ToJson(doc);
  // Three stored members grow to the full set, because a nested printout writes all the members it
  // declares.
  test::ExpectMemberOrder(written["pdf_printouts"][0], {"name", "job_details", "printing_conditions"},
                          "deltae_trend", 13);
  test::ExpectStableRoundTrip<TPDFConfigDoc>(written);
}

TEST(ConfigDoc, RoundTrip) {
  const auto json = ordered_json::parse(R"({"_id": "config-common", "_rev": "5-d", "press": "press_1"})");
  EXPECT_EQ(ToJson(FromJson<TConfigDoc>(json)), json);
  // This record has no default id: it stays empty until the caller sets one, unlike the two
  // default records above.
  EXPECT_EQ(ToJson(TConfigDoc{}), ordered_json::parse(R"({"_id": "", "_rev": "", "press": ""})"));
}

}  // namespace
}  // namespace vel
