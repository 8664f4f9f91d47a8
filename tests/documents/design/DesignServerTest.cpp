// The builders' design documents installed into the development database
// server, their views queried as the program queries them over a small job,
// and the installation rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "couch/CouchErrors.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "documents/MeasurementProcessed.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

// {sum, count, min, max, sumsqr} of "_stats".
struct Stats {
  // count is a double like the others, so all five figures can be read from the JSON with the same
  // kind of default.
  double sum, count, min, max, sumsqr;
};

// Works out by hand what "_stats" should answer. For 1.40 and 1.50 that is sum 2.90, count 2, min
// 1.40, max 1.50 and sumsqr 1.96 + 2.25 = 4.21.
Stats StatsOf(std::initializer_list<double> values) {
  // The values follow the order of the fields. min starts very high and max very low so that the
  // first value replaces both; an empty list would leave them like that.
  Stats s{0, 0, 1e300, -1e300, 0};
  for (double v : values) {
    s.sum += v;
    s.count += 1;
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
    s.sumsqr += v * v;
  }
  return s;
}

// A failed ASSERT leaves only this helper and the calling test goes on, so where has to say which
// row was meant.
void ExpectStats(const TJson& value, const Stats& expected, const std::string& where) {
  ASSERT_TRUE(value.is_object()) << where << ": " << value.dump();
  // A missing member reads as -1, which none of the expected figures equals, so it shows up as a
  // failed comparison. The tolerance absorbs the rounding of sums that the server adds in its own
  // order.
  EXPECT_NEAR(value.value("sum", -1.0), expected.sum, 1e-9) << where;
  EXPECT_EQ(value.value("count", -1.0), expected.count) << where;
  EXPECT_NEAR(value.value("min", -1.0), expected.min, 1e-9) << where;
  EXPECT_NEAR(value.value("max", -1.0), expected.max, 1e-9) << where;
  EXPECT_NEAR(value.value("sumsqr", -1.0), expected.sumsqr, 1e-9) << where;
}

void ExpectNumbers(const TJson& value, const std::vector<double>& expected, const std::string& where) {
  ASSERT_TRUE(value.is_array()) << where << ": " << value.dump();
  // The sizes have to agree before the loop may index value by the positions of expected.
  ASSERT_EQ(value.size(), expected.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(value[i].get<double>(), expected[i], 1e-9) << where;
}

// The common part of all patches. Number stays unset here because Sheet assigns it from the
// position in the list.
TPatchProcessed Patch(int key, int unit, const char* ink, const char* type) {
  TPatchProcessed p;
  p.Key = key;
  p.UnitNumber = unit;
  p.InkName = ink;
  p.PatchType = type;
  p.IsValid = true;
  return p;
}

TPatchProcessed Solid(int key, int unit, const char* ink, double density, double deltaE, TLAB lab) {
  TPatchProcessed p = Patch(key, unit, ink, "Solid");
  p.Density = density;
  p.DeltaE = deltaE;
  p.LAB = lab;
  return p;
}

// The position is fixed at 50 and comes back as part of the keys, as in [1,50] of dotgain_avg. k
// stays 0 except for the black patch, whose 0.55 is the one value expected from k_density.
TPatchProcessed Tvi(int key, int unit, const char* ink, double value, double k = 0) {
  TPatchProcessed p = Patch(key, unit, ink, "TVI");
  p.TVIPosition = 50;
  p.TVICalculatedValue = value;
  p.CMYK.K = k;
  return p;
}

TPatchProcessed Paper(int key, double deltaE, TLAB lab) {
  TPatchProcessed p = Patch(key, 0, "paper", "Paper");
  p.DeltaE = deltaE;
  p.LAB = lab;
  return p;
}

// GrayCode is text, but cmy_density answers with the number 50 as its key. The figures expected
// from that view are the k values given here.
TPatchProcessed Gray(int key, double k, double deltaE) {
  TPatchProcessed p = Patch(key, 0, "cmy", "Gray");
  p.GrayCode = "50";
  p.CMYK.K = k;
  p.DeltaE = deltaE;
  return p;
}

// The number goes into the id, by which tests find the document again, and into the minutes of the
// timestamp as one digit. It therefore has to stay between 0 and 9 for the time to remain valid.
TMeasurementProcessed Sheet(int number, const char* side, std::vector<TPatchProcessed> patches) {
  TMeasurementProcessed m;
  m._id = "measurement_" + std::to_string(number);
  m.Number = number;
  m.Side = side;
  m.Timestamp = "2024-03-01T10:0" + std::to_string(number) + ":00";
  m.PressKeys = 3;
  for (std::size_t i = 0; i < patches.size(); ++i) patches[i].Number = static_cast<int>(i + 1);
  m.Patches = std::move(patches);
  return m;
}

// Two front sheets and a deleted back sheet: cyan on unit 1, magenta on
// unit 2, black on unit 4.
std::vector<TMeasurementProcessed> JobSheets() {
  std::vector<TMeasurementProcessed> sheets;
  // The second magenta solid has neither density nor DeltaE and must not count: density_avg
  // expects only 1.30 for sheet 1, unit 2, and deltae_avg expects three values for the sheet, not
  // four.
  sheets.push_back(Sheet(1, "Front",
                         {Solid(1, 1, "cyan", 1.40, 2.0, {55, -37, -50}), Solid(2, 1, "cyan", 1.50, 1.0, {57, -35, -48}),
                          Solid(1, 2, "magenta", 1.30, 3.0, {48, 74, -3}),
                          Solid(2, 2, "magenta", 0, 0, {}),  // not measured
                          Tvi(3, 1, "cyan", 14.0), Tvi(3, 4, "black", 16.0, 0.55), Paper(1, 1.2, {95, 1, -4}),
                          Gray(2, 0.45, 0.8)}));
  sheets.push_back(Sheet(2, "Front",
                         {Solid(1, 1, "cyan", 1.45, 1.5, {56, -36, -49}),
                          Solid(1, 2, "magenta", 1.35, 2.5, {47, 73, -2}), Tvi(3, 1, "cyan", 15.0),
                          Paper(1, 0.6, {94, 2, -3}), Gray(2, 0.47, 0.9)}));
  TMeasurementProcessed back = Sheet(3, "Back", {Solid(1, 1, "cyan", 1.20, 4.0, {58, -34, -47})});
  // The sheet is still stored. Views that compute figures have to skip it, while the measurements
  // view lists it with ws -1.
  back.IsDeleted = true;
  sheets.push_back(back);
  return sheets;
}

// The setup runs again for each test, so a test may change or add documents without disturbing the
// sums another one expects.
class JobDesignOnServer : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    // The designs go in before the sheets, so the server already applies their validation
    // functions when the sheets are saved. The result must be true, meaning that the design was
    // written.
    EXPECT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateJobDesign()));
    EXPECT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateG7Design()));
    TJson docs = TJson::array();
    for (const auto& sheet : JobSheets()) docs.push_back(ToJson(sheet));
    client->SaveBulk(db, docs);
  }

  // Runs one query and returns its rows. Values are passed as the text of the parameter, so keys
  // have to be written as JSON, such as [1,{}].
  TJson View(const std::string& design, const std::string& view,
             std::initializer_list<std::pair<const char*, std::string>> params) {
    client->StartQuery();
    for (const auto& [name, value] : params) client->AddQueryParam(name, value);
    return client->GetView(db, design, view);
  }

  std::string db;
};

TEST_F(JobDesignOnServer, ReducedViewsGiveTheHandSums) {
  struct Case {
    const char *view, *groupLevel;
    // The rows are listed in key order, as the server returns them, because they are compared by
    // position.
    std::vector<std::pair<TJson, Stats>> rows;
  };
  // The deleted back sheet 3 is left out.
  const Case cases[] = {
      {"density_avg", "2",
       {{{1, 1}, StatsOf({1.40, 1.50})},
        {{1, 2}, StatsOf({1.30})},
        {{2, 1}, StatsOf({1.45})},
        {{2, 2}, StatsOf({1.35})}}},
      {"deltae_avg", "1", {{{1}, StatsOf({2.0, 1.0, 3.0})}, {{2}, StatsOf({1.5, 2.5})}}},
      {"dotgain_avg", "2", {{{1, 50}, StatsOf({14.0, 15.0})}, {{4, 50}, StatsOf({16.0})}}},
      {"gray_avg_report", "1", {{{1}, StatsOf({0.8})}, {{2}, StatsOf({0.9})}}},
  };
  // The group level decides how many leading key parts stay apart. density_avg is keyed by sheet
  // and unit, so level 2 keeps the units separate, while level 1 of deltae_avg joins them: sheet 1
  // gives 2.0 + 1.0 + 3.0 = 6.0 with count 3.
  for (const auto& c : cases) {
    const TJson rows = View("job", c.view, {{"group_level", c.groupLevel}});
    ASSERT_EQ(rows.size(), c.rows.size()) << c.view << ": " << rows.dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["key"], c.rows[i].first) << c.view;
      ExpectStats(rows[i]["value"], c.rows[i].second, std::string(c.view) + " row " + std::to_string(i));
    }
  }

  const TJson all = View("job", "paper_deltae_avg", {});
  // Without a group level the whole view is reduced to a single row, here 1.2 + 0.6 = 1.8 over two
  // sheets.
  ASSERT_EQ(all.size(), 1u);
  ExpectStats(all[0]["value"], StatsOf({1.2, 0.6}), "paper_deltae_avg");

  // one sheet by key range, as the sheet figures are read
  const TJson sheet1 = View("job", "density_avg",
                            {{"startkey", "[1]"}, {"endkey", "[1,{}]"}, {"group_level", "1"}, {"stale", "ok"}});
  // An object sorts after numbers in CouchDB, so [1,{}] closes the range behind every unit of
  // sheet 1. With stale=ok the server may answer from the index as it is; that works because the
  // loop above has already queried this view and brought the index up to date.
  ASSERT_EQ(sheet1.size(), 1u);
  ExpectStats(sheet1[0]["value"], StatsOf({1.40, 1.50, 1.30}), "density_avg of sheet 1");
}

// The built-in "_stats" and "_sum" fail on values that are not numbers, and one such row would
// spoil the answer for the good sheets too. The maps therefore have to leave them out.
TEST_F(JobDesignOnServer, ValuesThatAreNoNumbersDoNotBreakReducedViews) {
  // A sheet stored by an older program: values missing, null or text.
  TJson odd = ToJson(Sheet(4, "Front", {Solid(1, 1, "cyan", 1.0, 1.0, {50, -30, -40}), Tvi(2, 1, "cyan", 1.0)}));
  // The four changes below each hit one of the views queried: density_avg, deltae_avg, print_lab
  // and dotgain_avg.
  odd["Patches"][0]["Density"] = nullptr;
  odd["Patches"][0]["DeltaE"] = "n/a";
  odd["Patches"][0]["LAB"]["a"] = nullptr;
  odd["Patches"][1].erase("TVICalculatedValue");
  client->SaveDocument(db, odd);

  for (const char* view : {"density_avg", "deltae_avg", "dotgain_avg", "print_lab"}) {
    // Sheets 1 and 2 must still give reduced rows next to the odd one.
    EXPECT_FALSE(View("job", view, {{"group_level", "1"}}).empty()) << view;
    // Without the reduce each row carries the id of its document, which shows that sheet 4 emitted
    // nothing here.
    for (const auto& row : View("job", view, {{"reduce", "false"}}))
      EXPECT_NE(row["id"], "measurement_4") << view << ": " << row.dump();
  }
}

// Each value is a list of the L, a and b sums followed by the number of solids, so that an average
// can be formed after any grouping.
TEST_F(JobDesignOnServer, PrintLabSumsPerUnit) {
  const TJson rows = View("job", "print_lab", {{"group_level", "1"}});
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  EXPECT_EQ(rows[0]["key"], TJson({1}));
  // without the deleted back sheet 3
  ExpectNumbers(rows[0]["value"], {55 + 57 + 56, -37 - 35 - 36, -50 - 48 - 49, 3}, "unit 1");
  EXPECT_EQ(rows[1]["key"], TJson({2}));
  // L is 48 + 47 = 95, and the count is 2 because the unmeasured magenta solid adds nothing.
  ExpectNumbers(rows[1]["value"], {95, 147, -5, 2}, "unit 2");

  const TJson one = View("job", "print_lab", {{"reduce", "false"}, {"startkey", "[1,1]"}, {"endkey", "[1,1]"}});
  ASSERT_EQ(one.size(), 1u);
  // The key here is unit first, then sheet. The map already adds up the solids of one sheet: 55 +
  // 57 = 112 with count 2.
  ExpectNumbers(one[0]["value"], {112, -72, -98, 2}, "unit 1 sheet 1");
}

TEST_F(JobDesignOnServer, RowsByKeysAndMeasurementLists) {
  client->StartQuery();
  // The single rows are wanted; the reduce would otherwise apply by default.
  client->AddQueryParam("reduce", "false");
  // Rows come back in the order of the keys sent, not in sorted order, so [2,2] is first. The key
  // [1,1] matches both cyan solids of sheet 1, which makes three rows.
  const TJson picked = client->PostView(db, "job", "density_avg", TJson{{"keys", {{2, 2}, {1, 1}}}});
  ASSERT_EQ(picked.size(), 3u) << picked.dump();
  EXPECT_EQ(picked[0]["key"], TJson({2, 2}));
  EXPECT_DOUBLE_EQ(picked[0]["value"].get<double>(), 1.35);
  EXPECT_EQ(picked[1]["key"], TJson({1, 1}));
  EXPECT_EQ(picked[2]["key"], TJson({1, 1}));

  const TJson measurements = View("job", "measurements", {});
  ASSERT_EQ(measurements.size(), 3u);
  EXPECT_EQ(measurements[0]["value"].dump(), R"({"n":1,"ts":"2024-03-01T10:01:00","s":"Front","ws":0})");
  EXPECT_EQ(measurements[2]["value"]["ws"], -1);  // deleted

  // the front sheets from sheet 2 on, as the scheduled export selects them
  const TJson front = View("job", "measurements_side", {{"startkey", R"(["Front",2])"}, {"endkey", R"(["Front",{}])"}});
  // Sheet 1 lies before the start key, and the back sheet sorts before every "Front" key.
  ASSERT_EQ(front.size(), 1u);
  EXPECT_EQ(front[0]["key"], TJson({"Front", 2}));
}

TEST_F(JobDesignOnServer, G7Views) {
  const TJson density = View("g7", "cmy_density", {{"group_level", "1"}});
  ASSERT_EQ(density.size(), 1u) << density.dump();
  EXPECT_EQ(density[0]["key"], TJson({50}));
  ExpectStats(density[0]["value"], StatsOf({0.45, 0.47}), "cmy_density");

  const TJson k = View("g7", "k_density", {{"group", "true"}});
  ASSERT_EQ(k.size(), 1u);
  // Only the black patch has a k value, so one row remains even when each full key is its own
  // group.
  EXPECT_EQ(k[0]["key"], TJson({50, 1}));
  ExpectStats(k[0]["value"], StatsOf({0.55}), "k_density");

  const TJson paper = View("g7", "paper_a", {});
  ASSERT_EQ(paper.size(), 1u);
  // The a values of the two paper patches, 1 and 2, give sum 3 and sumsqr 5.
  ExpectStats(paper[0]["value"], StatsOf({1, 2}), "paper_a");
}

TEST_F(JobDesignOnServer, ValidationRefusesBadMeasurements) {
  struct Case {
    const char *side, *timestamp, *reason;
  };
  // Each case spoils one member and keeps the other valid, so the reason found belongs to that
  // member.
  const Case cases[] = {
      {"Top", "2024-03-01T10:00:00", "Measurement side must be either Front or Back"},
      {"Front", "01.03.2024 10:00", "Invalid datetime value. Use ISO 8601 format."},
  };
  for (const auto& c : cases) {
    TMeasurementProcessed m = Sheet(9, c.side, {});
    m.Timestamp = c.timestamp;
    TJson doc = ToJson(m);
    try {
      client->SaveDocument(db, doc);
      ADD_FAILURE() << c.reason << ": the document was saved";
    } catch (const ECouchError_Forbidden& e) {
      // The reason only has to occur in the message, which may hold other text around it.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // The refused documents had this same id. Since none of them was stored, this save creates the
  // document and needs no revision.
  TJson good = ToJson(Sheet(9, "Back", {}));
  EXPECT_NO_THROW(client->SaveDocument(db, good));
}

TEST_F(JobDesignOnServer, UpdateHandlersStoreAndAnswer) {
  // The handler only sets a flag: the document can still be read and still appears in the
  // measurements view, now with ws -1.
  EXPECT_EQ(client->UpdateDocumentAndReturn(db, "job", "delete-measurement", "measurement_1", TJson::object()),
            TJson({{"status", "Updated"}}));
  EXPECT_EQ(client->GetDocument(db, "measurement_1")["IsDeleted"], true);
  EXPECT_EQ(View("job", "measurements", {{"key", "1"}})[0]["value"]["ws"], -1);

  // No document with this id exists yet, so the handler has to create it from the request body.
  const TJson ok = client->UpdateDocumentAndReturn(db, "job", "save-ok-sheet", "oksheet", TJson{{"density", 1.4}});
  EXPECT_EQ(ok["success"], true);
  EXPECT_EQ(client->GetDocument(db, "oksheet")["density"], 1.4);
}

class DesignInstallRule : public test::CouchFixture {};

TEST_F(DesignInstallRule, OlderOrUnversionedReplacedCurrentAndNewerKept) {
  struct Case {
    const char* name;
    // The stored document is given without id and views; the loop adds those to every case that
    // has one.
    TJson stored;  // null: no stored design document
    bool replaced;
  };
  // A version stored as text counts as none, so "170" is replaced although the number 170 is kept.
  const Case cases[] = {
      {"missing", nullptr, true},
      {"version 169", {{"version", 169}}, true},
      {"no version", TJson::object(), true},
      {"version as text", {{"version", "170"}}, true},
      {"version 170", {{"version", 170}}, false},
      {"version 171", {{"version", 171}}, false},
  };
  // A small design under the real id keeps the limit at 170, whatever version the real job design
  // reaches. The view "n" marks the new document and "old" the stored one.
  TDesignDoc job;
  job._id = "_design/job";
  job.version = 170;
  job.AddView("n", "function (doc) { if (doc.n) { emit(doc.n, 1); } }", "_sum");

  for (const auto& c : cases) {
    const std::string db = NewDatabase();
    std::string storedRev;
    if (!c.stored.is_null()) {
      TJson doc = c.stored;
      doc["_id"] = "_design/job";
      doc["views"] = {{"old", {{"map", "function (doc) { emit(null, null); }"}}}};
      storedRev = client->SaveDocumentRev(db, doc);
    }
    EXPECT_EQ(InstallDesignDocument(*client, db, job), c.replaced) << c.name;
    const TJson now = client->GetDesignDocument(db, "job");
    if (c.replaced) {
      EXPECT_EQ(now["version"], 170) << c.name;
      EXPECT_TRUE(now["views"].contains("n")) << c.name;
      // The new design takes the place of the stored one as a whole; views are not merged.
      EXPECT_FALSE(now["views"].contains("old")) << c.name;
    } else {
      // An unchanged revision shows that nothing was written, not merely that the content is
      // alike.
      EXPECT_EQ(now["_rev"], storedRev) << c.name;
    }
  }
}

// CouchDB keeps a marker with a revision for a deleted document. The installation has to treat
// that as no design and write it again.
TEST_F(DesignInstallRule, ADeletedDesignDocumentIsInstalledAgain) {
  const std::string db = NewDatabase();
  ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateG7Design()));
  ASSERT_TRUE(client->DeleteDocument(db, "_design/g7", ""));
  EXPECT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateG7Design()));
  EXPECT_EQ(client->GetDesignDocument(db, "g7")["version"], 9);
}

class JobsIndexOnServer : public test::CouchFixture {};

TEST_F(JobsIndexOnServer, StatisticsCtpTrendAndScore) {
  const std::string db = NewDatabase();
  ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateJobsIndexDesign()));
  struct Job {
    const char *id, *customer, *press, *targetset, *timestamp;
  };
  // A and C share press and target set and so fall into one ctp range, while B differs in the
  // press and D in the target set as well. D has an empty customer, which is still counted under
  // its own key.
  const Job jobs[] = {
      {"A", "Acme", "Press 1", "ISO Coated", "2024-03-01T10:00:00.250"},
      {"B", "Acme", "Press 2", "ISO Coated", "2024-03-05T08:30:00"},
      {"C", "Beta", "Press 1", "ISO Coated", "2024-03-09T16:45:10"},
      {"D", "", "Press 1", "PSO Uncoated", "2024-02-20T07:00:00"},
  };
  TJson docs = TJson::array();
  for (const auto& j : jobs) {
    docs.push_back({{"_id", j.id}, {"db_name", std::string("job_") + j.id}, {"customer", j.customer},
                    {"press", j.press}, {"targetset", j.targetset}, {"timestamp", j.timestamp},
                    {"current_scoring", 0}});
  }
  client->SaveBulk(db, docs);

  client->StartQuery();
  client->AddQueryParam("group", "true");
  EXPECT_EQ(test::Unordered(client->GetView(db, "jobs", "customer")),
            test::Unordered(R"([{"key":"","value":1},{"key":"Acme","value":2},{"key":"Beta","value":1}])"));
  // StartQuery is called only once. Parameters do not carry over from one query to the next: the
  // ctp range below does not narrow the trend query, which still returns all four jobs.
  client->AddQueryParam("group", "true");
  EXPECT_EQ(test::Unordered(client->GetView(db, "jobs", "press")),
            test::Unordered(R"([{"key":"Press 1","value":3},{"key":"Press 2","value":1}])"));
  client->AddQueryParam("group", "true");
  EXPECT_EQ(test::Unordered(client->GetView(db, "jobs", "targetset")),
            test::Unordered(R"([{"key":"ISO Coated","value":3},{"key":"PSO Uncoated","value":1}])"));

  client->AddQueryParam("startkey", R"(["Press 1","ISO Coated","2024-03-01T10:00:00"])");
  client->AddQueryParam("endkey", R"(["Press 1","ISO Coated",{}])");
  const TJson ctp = client->GetView(db, "jobs", "ctp");
  ASSERT_EQ(ctp.size(), 2u) << ctp.dump();
  // The key drops the fraction of a second from A's timestamp, so the start key without it still
  // includes that job.
  EXPECT_EQ(ctp[0]["key"], TJson({"Press 1", "ISO Coated", "2024-03-01T10:00:00"}));
  EXPECT_EQ(ctp[0]["value"], "job_A");
  EXPECT_EQ(ctp[1]["value"], "job_C");

  // The score goes to job B, and the handler spreads it over the document: the trend view then
  // shows the total, and the color and color codes appear under other member names.
  const TJson answer = client->UpdateDocumentAndReturn(
      db, "jobs", "saveScore", "B",
      TJson{{"total", 91.5}, {"total_color", "success"}, {"scoring", {{"color_codes", {{"success", 80}}}}}});
  EXPECT_EQ(answer, TJson({{"success", true}}));

  client->AddQueryParam("include_docs", "true");
  client->AddQueryParam("descending", "true");
  const TJson trend = client->GetView(db, "jobs", "trend");
  ASSERT_EQ(trend.size(), 4u);
  // Descending order puts the newest job first: C of March 9, then B of March 5.
  EXPECT_EQ(trend[0]["id"], "C");
  EXPECT_EQ(trend[1]["id"], "B");
  EXPECT_EQ(trend[1]["value"], 91.5);
  EXPECT_EQ(trend[1]["doc"]["current_scoring_color"], "success");
  EXPECT_EQ(trend[1]["doc"]["report"]["thresholds"], TJson({{"success", 80}}));
}

TEST_F(JobsIndexOnServer, ImportDesignMarksProgress) {
  const std::string db = NewDatabase();
  ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateImportDesign()));
  // The progress document does not exist yet, and the update script creates it with the id from
  // the request.
  EXPECT_EQ(client->UpdateDocumentAndReturn(db, "import", "mark_progress", "progress", "job_2024"),
            TJson({{"success", true}}));
  // the request body is stored as it came: the JSON text of the payload
  EXPECT_EQ(client->GetDocument(db, "progress")["last_db"], "\"job_2024\"");
}

}  // namespace
}  // namespace vel
