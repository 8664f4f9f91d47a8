/*
 * Checks the two job records: the index entry of a job, with its attachments and database name,
 * and the job's status. Both are read from JSON, compared and written again, with counters too
 * large for 32 bits among the values. Writing the index entry lists a slot for each known
 * attachment, so a separate step has to remove the slots without a stored stub before the entry is
 * saved. The database name is built from a prefix and a time, and is tested with a fixed time and
 * with the current one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/DateTime.h"
#include "documents/JobIndexDoc.h"
#include "documents/JobStatusDoc.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

TEST(JobIndexDoc, RoundTripKeepsAttachmentStubs) {
  // The escaped quotes in the id check that it survives parsing and writing unchanged.
  const auto json = ordered_json::parse(R"({
    "_id": "Job \"A\"", "_rev": "4-f00",
    "_attachments": {
      "front.png": {"content_type": "image/png", "revpos": 3, "digest": "md5-abc", "length": 1234, "stub": true},
      "other.png": {"content_type": "image/png", "stub": true}
    },
    "customer": "Cust", "db_name": "job_2024-03-01-10-00-00", "inks": ["cyan", "magenta"],
    "number_of_scans": 7, "current_scoring": 81.5, "current_scoring_color": "success",
    "report": {"total": 81}, "current_scoring_sheet_conistency": 90,
    "sheets": [{"number": 3, "side": "Front", "db_name": "job_x", "timestamp": "2024-03-01T10:00:00"}],
    "sheet_counter_makeready": [1, 5000000000], "sheets_counted_total": 6000000000
  })");
  const TJobIndexDoc doc = FromJson<TJobIndexDoc>(json);
  EXPECT_EQ(doc._id, "Job \"A\"");
  EXPECT_TRUE(doc._attachments.front.stub);
  EXPECT_EQ(doc._attachments.front.length, 1234);
  EXPECT_EQ(doc._attachments.front.digest, "md5-abc");
  // No back image is in the input, so its stub flag reads as false; the cleaning step relies on
  // this.
  EXPECT_FALSE(doc._attachments.back.stub);
  EXPECT_EQ(doc.inks, ordered_json::parse(R"(["cyan", "magenta"])"));
  EXPECT_EQ(doc.current_scoring, 81.5);
  // The member name is spelled this way in the stored JSON, so correcting it in the record alone
  // would lose the value of existing jobs.
  EXPECT_EQ(doc.current_scoring_sheet_conistency, 90);
  ASSERT_EQ(doc.sheets.size(), 1u);
  EXPECT_EQ(doc.sheets[0].side, "Front");
  // Larger than 4294967295, the highest unsigned 32-bit number, so the counters need 64 bits.
  EXPECT_EQ(doc.sheet_counter_makeready.at(1), 5000000000);
  EXPECT_EQ(doc.sheets_counted_total, 6000000000);

  ordered_json written = ToJson(doc);
  test::ExpectMemberOrder(written, {"_id", "_rev", "_attachments", "colorbar_front", "colorbar_back"},
                          "sheets_counted_at_production", 34);
  // Four slots are written whether or not they were in the input, while "other.png" is dropped:
  // its stub flag is true, so it would otherwise survive the cleaning below.
  test::ExpectMemberOrder(written["_attachments"], {"front.png", "front_thumb.png", "back.png"}, "back_thumb.png",
                          4);
  EXPECT_EQ(written["_attachments"]["front.png"],
            ordered_json::parse(R"({"content_type": "image/png", "length": 1234, "revpos": 3,
                                    "digest": "md5-abc", "stub": true})"));
  EXPECT_TRUE(written["operator_comments"] == "");
  EXPECT_TRUE(written.contains("current_scoring_sheet_conistency"));
  // Has to run before the cleaning, which changes the written JSON in place.
  test::ExpectStableRoundTrip<TJobIndexDoc>(written);

  // Before saving, only the stubs of attachments on the server stay.
  TJobIndexDoc::ExtractInvalidAttachments(written);
  EXPECT_EQ(test::MemberKeys(written["_attachments"]), std::vector<std::string>{"front.png"});
}

TEST(JobIndexDoc, ExtractInvalidAttachments) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // An attachment stays only if its stub member is the boolean true; the text "true" does not
  // count. When nothing is left, the whole "_attachments" member goes, as it does when it is an
  // array instead of an object. Other members are untouched.
  const Case cases[] = {
      {"stubs stay, data goes", R"({"_id": "a", "_attachments": {"front.png": {"stub": true}, "x.png": {"data": "AA=="}}})",
       R"({"_id": "a", "_attachments": {"front.png": {"stub": true}}})"},
      {"no stub left: member removed", R"({"_id": "a", "_attachments": {"x.png": {"data": "AA=="}, "y.png": {"stub": false}}})",
       R"({"_id": "a"})"},
      {"stub written as text is no stub", R"({"_attachments": {"x.png": {"stub": "true"}}})", R"({})"},
      {"not an object", R"({"_attachments": [1], "n": 1})", R"({"n": 1})"},
      {"no attachments", R"({"_id": "a"})", R"({"_id": "a"})"},
  };
  for (const Case& c : cases) {
    ordered_json doc = ordered_json::parse(c.in);
    ordered_json& returned = TJobIndexDoc::ExtractInvalidAttachments(doc);
    // The result is the argument itself and not a copy, so callers may use either one and must
    // expect their JSON to be changed.
    EXPECT_EQ(&returned, &doc) << c.name;
    EXPECT_EQ(doc, ordered_json::parse(c.out)) << c.name;
  }
}

TEST(JobIndexDoc, IdForDatabase) {
  const TJobIndexDoc doc;
  const TDateTime time = EncodeDateTime({2017, 5, 3, 10, 11, 12, 345});
  // The time is spelled with hyphens throughout and the 345 milliseconds are left out.
  EXPECT_EQ(doc.IdForDatabase("job_", time), "job_2017-05-03-10-11-12");
  // The prefix is cleaned too: the capital Z disappears and ":", "T" and "." each become a hyphen,
  // so "Zz:T." turns into "z---".
  EXPECT_EQ(doc.IdForDatabase("Zz:T.", time), "z---2017-05-03-10-11-12");

  // 0 stands for now; compared by the date-time that the name spells.
  const TDateTime before = Now();
  const std::string now = doc.IdForDatabase("job_", 0);
  const TDateTime after = Now();
  // Fatal, because the parts below are cut out at fixed positions: the year starts at 4, just
  // after the prefix.
  ASSERT_EQ(now.size(), std::string("job_2017-05-03-10-11-12").size());
  auto part = [&](std::size_t pos, std::size_t len) { return std::stoi(now.substr(pos, len)); };
  const TDateTime spelt =
      EncodeDateTime({part(4, 4), part(9, 2), part(12, 2), part(15, 2), part(18, 2), part(21, 2), 0});
  // Date-times count in days, so one second is 1/86400.
  const double second = 1.0 / 86400;
  // The name holds whole seconds and may therefore spell a time slightly before the first reading.
  // That reading is rounded down to its second, and half a second more absorbs rounding errors of
  // the floating-point values.
  EXPECT_GE(spelt, std::floor(before / second) * second - second / 2);
  EXPECT_LE(spelt, after + second);
}

TEST(JobStatusDoc, RoundTripAndDefaultId) {
  const auto json = ordered_json::parse(R"({
    "_id": "status", "_rev": "9-a", "name": "Job A", "ok_sheet_number_front": 12,
    "production_number_front": 20, "production_number_back": 3000000000, "sheet_counter_makeready": [1, 2],
    "transfer_active_front": true, "paper_thickness": 90, "reports_trend_disabled": {"cyan": true},
    "excluded_keys": [3, 4], "patches_on_keys_back": [[1], [2]], "kba_transfer_rate": 5, "inline_counter": 77
  })");
  const TJobStatusDoc doc = FromJson<TJobStatusDoc>(json);
  EXPECT_EQ(doc.ok_sheet_number_front, 12);
  // Beyond 2147483647, so a signed 32-bit field would not hold it.
  EXPECT_EQ(doc.production_number_back, 3000000000);
  EXPECT_TRUE(doc.transfer_active_front);
  EXPECT_EQ(doc.excluded_keys, ordered_json::parse("[3, 4]"));
  // A member kept as plain JSON is null when missing, and is written as null again below, while
  // the flags and counts are typed fields.
  EXPECT_TRUE(doc.patches_on_units_front.is_null());

  const ordered_json written = ToJson(doc);
  test::ExpectMemberOrder(written, {"_id", "_rev", "name", "customer", "created", "most_recent_sheet"},
                          "patches_on_channel_back", 49);
  EXPECT_EQ(written["reports_trend_disabled"], json["reports_trend_disabled"]);
  EXPECT_TRUE(written["patches_on_units_front"].is_null());
  test::ExpectStableRoundTrip<TJobStatusDoc>(written);

  EXPECT_EQ(ToJson(TJobStatusDoc{})["_id"], "status");
  // An id stored as empty is replaced while reading, so a status record ends up under the same id
  // whether it was created new or read without one.
  EXPECT_EQ(FromJson<TJobStatusDoc>(ordered_json::parse(R"({"_id": ""})"))._id, "status");
}

}  // namespace
}  // namespace vel
