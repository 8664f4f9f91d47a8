// The job state machine: loading a job's measurement list (rows skipped,
// rows changed in place, deleted measurements), adding measurements, the
// production states, the neighbouring sheet numbers and the display texts.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/Str.h"
#include "tasks/JobStateMachine.h"
#include "tests/support/LocaleGuard.h"

namespace vel {
namespace {

// Builds one measurement row as Initialize reads it. An empty ts leaves the "ts" key out instead
// of storing an empty text, so the "no time stamp" case tests a missing field. A ws of -1 marks
// the sheet as deleted.
TJson Row(int n, const std::string& side, const std::string& ts, int isInline = 0, int ws = 0) {
  TJson value = {{"n", n}, {"s", side}, {"i", isInline}, {"ws", ws}};
  if (!ts.empty()) value["ts"] = ts;
  return {{"id", "measurement_" + std::to_string(n)}, {"key", n}, {"value", value}};
}

// The order is OK number then production number, first for the front and then for the back; the
// ProductionStatusPerSide cases list their numbers the same way.
TJobStatusDoc StatusDoc(int okFront, int productionFront, int okBack, int productionBack) {
  TJobStatusDoc doc;
  doc.ok_sheet_number_front = okFront;
  doc.production_number_front = productionFront;
  doc.ok_sheet_number_back = okBack;
  doc.production_number_back = productionBack;
  return doc;
}

TDateTime At(int hour, int minute, int second = 0) { return EncodeDateTime({2026, 3, 4, hour, minute, second, 0}); }

TEST(JobStateMachineTest, InitializeTakesValidRowsAndSkipsTheOthers) {
  const struct {
    const char* name;
    TJson row;
    bool taken;
  } cases[] = {
      {"front sheet", Row(7, "Front", "2026-03-04T08:00:00Z"), true},
      {"no number", Row(0, "Front", "2026-03-04T08:01:00Z"), false},
      {"no side", Row(8, "", "2026-03-04T08:02:00Z"), false},
      {"no time stamp", Row(9, "Front", ""), false},
      {"time stamp that does not parse", Row(10, "Front", "yesterday"), false},
      {"deleted inline back sheet, with a zone", Row(11, "Back", "2026-03-04T09:30:00+02:00", 1, -1), true},
      {"second front sheet", Row(12, "Front", "2026-03-04T08:45:00Z"), true},
  };
  // The rows are copied out of the cases, because Initialize rewrites the list it is given. The
  // cases keep the original rows for the comparisons below.
  TJson rows = TJson::array();
  for (const auto& c : cases) rows.push_back(c.row);
  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  machine.Initialize(rows, StatusDoc(0, 0, 0, 0));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // The status maps are keyed by the sheet number as text, so sheet 7 is found under "7" on
    // either side.
    const std::string key = std::to_string(c.row["value"]["n"].get<int>());
    if (c.taken) {
      // The caller's row now carries the display texts in place of "ts".
      EXPECT_FALSE(rows[i]["value"].contains("ts"));
      EXPECT_EQ(rows[i]["value"]["d"], machine.DateStatus()[key]);
      EXPECT_EQ(rows[i]["value"]["t"], machine.TimeStatus()[key]);
      // The full status keeps the time stamp exactly as it came, zone included; only the display
      // texts are converted.
      EXPECT_EQ(machine.FullStatus()[key], c.row["value"]["ts"]);
      EXPECT_EQ(machine.SideStatus()[key], c.row["value"]["s"]);
      EXPECT_EQ(machine.InlineStatus()[key], c.row["value"]["i"]);
    } else {
      // A skipped row keeps its "ts" and gets no display texts, so the caller can tell it from a
      // row that was taken.
      EXPECT_EQ(rows[i], c.row);
      EXPECT_FALSE(machine.FullStatus().contains(key));
    }
  }
  EXPECT_EQ(machine.FrontArray(), TJson::parse("[7, 12]"));
  EXPECT_EQ(machine.BackArray(), TJson::parse("[11]"));
  // Two front sheets and one back sheet: the deleted sheet 11 still counts and stays in the back
  // list.
  EXPECT_EQ(machine.MeasurementsCount(), 3);
  EXPECT_EQ(machine.CurrentFront(), 12);
  EXPECT_EQ(machine.CurrentBack(), 11);
  // 09:30 at +02:00 is 07:30 UTC, so the display texts are in UTC and not in the zone of the time
  // stamp.
  EXPECT_EQ(machine.TimeStatus()["11"], "07:30:00");
  EXPECT_EQ(machine.DateStatus()["11"], "04.03.2026");
  EXPECT_EQ(machine.DeletedStatus(), TJson::parse(R"({"11": true})"));
  EXPECT_EQ(machine.LastFront(), 12);

  // The next job replaces everything, the deleted list and the last numbers
  // included.
  machine.SetLastNumbers(30, 40);
  TJson next = TJson::array({Row(3, "Back", "2026-03-05T10:00:00Z")});
  machine.Initialize(next, StatusDoc(0, 0, 0, 0));
  EXPECT_EQ(machine.DeletedStatus(), TJson::object());
  EXPECT_EQ(machine.FullStatus(), TJson::parse(R"({"3": "2026-03-05T10:00:00Z"})"));
  EXPECT_EQ(machine.FrontArray(), TJson::array());
  // With no front sheet in the new list a remembered number would show here, so 0 proves that the
  // 30 set above was dropped by Initialize.
  EXPECT_EQ(machine.LastFront(), 0);
  machine.SetLastNumbers(12, 40);
  EXPECT_EQ(machine.LastFront(), 12);  // no Front sheets: the number given
  // The list wins over the number given: the back has sheet 3, so the 40 is not returned.
  EXPECT_EQ(machine.LastBack(), 3);
}

TEST(JobStateMachineTest, AddMeasurementRefusesInvalidAndKnownSheetsWithoutChangingAnything) {
  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  // The returned object holds the display row, with the inline flag written as 0 or 1 instead of a
  // boolean.
  EXPECT_EQ(machine.AddMeasurement(7, "Front", "2026-03-04T10:00:00Z", false),
            TJson::parse(R"({"n": 7, "s": "Front", "d": "04.03.2026", "t": "10:00:00", "i": 0})"));
  // The whole state as JSON, so the comparison after each refusal covers the lists, the maps and
  // the current numbers at once.
  const TJson before = machine.AsJSONObject();

  // A number may occur once per job, not once per side, since the status maps have a single entry
  // per number. The last four cases use free numbers or 0, so that only the named defect can cause
  // the refusal.
  const struct {
    const char* name;
    int number;
    const char* side;
    const char* timestamp;
  } refused[] = {
      {"known number for the other side", 7, "Back", "2026-03-04T10:05:00Z"},
      {"known number for the same side", 7, "Front", "2026-03-04T10:05:00Z"},
      {"number 0", 0, "Front", "2026-03-04T10:05:00Z"},
      {"unknown side", 8, "Top", "2026-03-04T10:05:00Z"},
      {"no time stamp", 8, "Front", ""},
      {"time stamp that does not parse", 8, "Back", "04/03/2026 10:05"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // An empty object is the only sign of a refusal, so a caller has to check for it before
    // reading "d" or "t".
    EXPECT_EQ(machine.AddMeasurement(c.number, c.side, c.timestamp, true), TJson::object());
    EXPECT_EQ(machine.AsJSONObject(), before);
  }

  // Sheet 5 comes after sheet 7 with a lower number and an earlier time, and is still accepted:
  // neither has to rise. 09:15 at +01:00 is shown as 08:15.
  EXPECT_EQ(machine.AddMeasurement(5, "Back", "2026-03-04T09:15:00+01:00", true),
            TJson::parse(R"({"n": 5, "s": "Back", "d": "04.03.2026", "t": "08:15:00", "i": 1})"));
  EXPECT_EQ(machine.BackArray(), TJson::parse("[5]"));
  EXPECT_EQ(machine.CurrentBack(), 5);
  EXPECT_EQ(machine.InlineStatus(), TJson::parse(R"({"7": 0, "5": 1})"));
  EXPECT_EQ(machine.SideStatus(), TJson::parse(R"({"7": "Front", "5": "Back"})"));
  EXPECT_TRUE(machine.IsNumberOnFront(7));
  EXPECT_FALSE(machine.IsNumberOnFront(5));
}

TEST(JobStateMachineTest, MeasurementTimesFollowArrivalOrderAndAreNowWithoutSheets) {
  // The clock stands still, so the Now() inside the machine and the one in the expectation are
  // equal. With a running clock the exact comparison could fail.
  TFixedClockGuard clock(std::chrono::system_clock::from_time_t(1767225600));  // 2026-01-01 00:00 UTC
  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  EXPECT_EQ(machine.GetLastMeasurementTime(), Now());
  EXPECT_EQ(machine.GetFirstMeasurementTime(), Now());

  machine.AddMeasurement(7, "Front", "2026-03-04T10:00:00Z", false);
  // This sheet arrives second but is stamped an hour earlier. The last time is therefore 9:00 and
  // the first 10:00, which a search for the latest and earliest stamp would give the other way
  // round.
  machine.AddMeasurement(5, "Front", "2026-03-04T09:00:00Z", false);
  EXPECT_DOUBLE_EQ(machine.GetLastMeasurementTime(), At(9, 0));
  EXPECT_DOUBLE_EQ(machine.GetFirstMeasurementTime(), At(10, 0));
}

// A side is in "MakeReady" while both its numbers are 0, and either number alone moves it to
// "Print": production number 15 does so for the front, OK sheet 4 for the back.
TEST(JobStateMachineTest, ProductionStatusPerSide) {
  const struct {
    int okFront, productionFront, okBack, productionBack;
    const char* expected;
  } cases[] = {
      {0, 0, 0, 0,
       R"({"front_ok_sheet_number":0,"front_production_number":0,"front_status":"MakeReady",)"
       R"("back_ok_sheet_number":0,"back_production_number":0,"back_status":"MakeReady"})"},
      {0, 15, 0, 0,
       R"({"front_ok_sheet_number":0,"front_production_number":15,"front_status":"Print",)"
       R"("back_ok_sheet_number":0,"back_production_number":0,"back_status":"MakeReady"})"},
      {0, 0, 4, 0,
       R"({"front_ok_sheet_number":0,"front_production_number":0,"front_status":"MakeReady",)"
       R"("back_ok_sheet_number":4,"back_production_number":0,"back_status":"Print"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
    // Initialize changes the rows in place and so needs a variable, even for an empty list.
    TJson none = TJson::array();
    machine.Initialize(none, StatusDoc(c.okFront, c.productionFront, c.okBack, c.productionBack));
    // Compared as text, so the order of the fields and the missing spaces are part of what is
    // checked.
    EXPECT_EQ(machine.ProductionStatus(), c.expected);
  }

  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  machine.RegisterOKSheet(9, "Back");
  machine.RegisterPrint(20, "Front");
  EXPECT_EQ(TJson::parse(machine.ProductionStatus())["back_status"], "Print");
  EXPECT_EQ(TJson::parse(machine.ProductionStatus())["front_production_number"], 20);
  // Each side had just one of its two numbers set, so clearing that one is enough to bring it back
  // to "MakeReady".
  machine.ClearOKSheet("Back");
  machine.ClearPrint("Front");
  EXPECT_EQ(TJson::parse(machine.ProductionStatus())["back_status"], "MakeReady");
  EXPECT_EQ(TJson::parse(machine.ProductionStatus())["front_status"], "MakeReady");
}

TEST(JobStateMachineTest, MeasurementNumberDeltaStaysWithinTheSidesList) {
  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  // Without any sheet there is nothing to step through, and the number comes back unchanged
  // instead of 6.
  EXPECT_EQ(machine.GetMeasurementNumberDelta(5, 1, "Front"), 5);  // no sheets yet
  machine.AddMeasurement(3, "Front", "2026-03-04T08:00:00Z", false);
  machine.AddMeasurement(4, "Back", "2026-03-04T08:01:00Z", false);
  machine.AddMeasurement(5, "Front", "2026-03-04T08:02:00Z", false);
  machine.AddMeasurement(9, "Front", "2026-03-04T08:03:00Z", false);

  // The front list is 3, 5, 9, the back list is 4, and an empty side steps through all of them: 3,
  // 4, 5, 9. Steps past an end stop at the end, so 5 with delta 5 gives 9. The absent 6 counts as
  // position -1: delta 1 leads to position 0, sheet 3, and delta 0 is raised to position 0 as
  // well. The unknown side "Left" returns the number as it is, where the full list would have
  // given 9.
  const struct {
    int current, delta;
    const char* side;
    int expected;
  } cases[] = {
      {5, 1, "Front", 9},  {5, -1, "Front", 3}, {5, 5, "Front", 9},
      {5, -5, "Front", 3}, {6, 1, "Front", 3},  // not in the list: counted from before the first
      {6, 0, "Front", 3},  {4, 0, "Back", 4},   {4, 1, "Back", 4},
      {5, -1, "", 4},      {3, 1, "", 4},       {5, 1, "Left", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.delta) + " '" + c.side + "'");
    EXPECT_EQ(machine.GetMeasurementNumberDelta(c.current, c.delta, c.side), c.expected);
  }
}

TEST(JobStateMachineTest, DisplayTextsFollowTheFormats) {
  // The stamp below is 20:05:09.250 in UTC. In a time format both "MM" and "nn" mean minutes,
  // while in a date format "M" is the month; "h" counts to 12 once AM/PM is present, and quoted
  // text is copied as it stands.
  const struct {
    const char* dateFormat;
    const char* timeFormat;
    const char* date;
    const char* time;
  } cases[] = {
      {"D/M/YYYY", "H:MM", "4/3/2026", "20:05"},
      {"YYYY-MM-DD", "hh:nn:ss.zzz", "2026-03-04", "20:05:09.250"},
      {"DD.MM.YY", "h:mm AM/PM", "04.03.26", "8:05 PM"},
      {"'Day' d", "HH'h'nn", "Day 4", "20h05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dateFormat) + " " + c.timeFormat);
    TJobStateMachine machine(c.dateFormat, c.timeFormat);
    const TJson row = machine.AddMeasurement(1, "Front", "2026-03-04T21:05:09.250+01:00", false);
    EXPECT_EQ(row["d"], c.date);
    EXPECT_EQ(row["t"], c.time);
  }
}

TEST(JobStateMachineTest, DisplayTextsUnderTheLocalesFormats) {
  const struct {
    const char* locale;
    const char* date;
    const char* time;
  } cases[] = {
      {"de_DE.utf8", "04.03.26", "20:05:09"},
      {"en_US.utf8", "03/04/26", "08:05:09 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The locale has to be set before the machine is built, because the two formats are read from
    // it in the constructor call.
    test::LocaleGuard locale(LC_ALL, c.locale);
    // A system without this locale fails here with a clear cause instead of with wrong display
    // texts further down.
    ASSERT_TRUE(locale.Available());
    TJobStateMachine machine(TStr::GetDateFormat(false), TStr::GetTimeFormat());
    TJson rows = TJson::array({Row(1, "Front", "2026-03-04T21:05:09+01:00")});
    machine.Initialize(rows, StatusDoc(0, 0, 0, 0));
    EXPECT_EQ(rows[0]["value"]["d"], c.date);
    EXPECT_EQ(rows[0]["value"]["t"], c.time);
  }
}

TEST(JobStateMachineTest, AsJSONObjectWritesTheFields) {
  TJobStateMachine machine("DD.MM.YYYY", "HH:mm:ss");
  machine.AddMeasurement(7, "Front", "2026-03-04T10:00:00Z", true);
  machine.AddMeasurement(5, "Back", "2026-03-04T10:01:00Z", false);
  machine.SetLastNumbers(2, 3);
  const TJson object = machine.AsJSONObject();
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  // The vector compares the order too: the fields stay in the order they are written, not sorted
  // by name, as FFrontArray comes before FBackArray.
  EXPECT_EQ(keys, (std::vector<std::string>{"FFrontArray",         "FBackArray",
                                            "FFullStatus",         "FTimeStatus",
                                            "FInlineStatus",       "FDateStatus",
                                            "FSideStatus",         "FDeletedStatus",
                                            "FFrontOKSheetNumber", "FFrontProductionNumber",
                                            "FBackOKSheetNumber",  "FBackProductionNumber",
                                            "FCurrentFront",       "FCurrentBack",
                                            "FLastFront",          "FLastBack",
                                            "FVisibleFront",       "FVisibleBack",
                                            "FNumbersFront",       "FNumbersBack",
                                            "FNumbersAll",         "FDateFormat",
                                            "FTimeFormat"}));
  // Arrival order over both sides, so 7 stands before 5.
  EXPECT_EQ(object["FNumbersAll"], TJson::parse("[7, 5]"));
  EXPECT_EQ(object["FInlineStatus"], TJson::parse(R"({"7": 1, "5": 0})"));
  // The field holds the number passed to SetLastNumbers, although the back list has sheet 5.
  // LastBack() differs here, since it prefers the list.
  EXPECT_EQ(object["FLastBack"], 3);
  EXPECT_EQ(TJson::parse(machine.AsJSON(true, true)), object);
}

}  // namespace
}  // namespace vel
