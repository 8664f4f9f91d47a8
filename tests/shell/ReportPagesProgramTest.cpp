// The report page of the whole program against the development server, with
// jobs made from the sample scans by the hot folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <cairo.h>

#include "tests/shell/Pages2ProgramFixture.h"
#include "tests/tasks/JobWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class ReportPagesProgramTest : public Pages2ProgramFixture {
 protected:
  void SetUp() override {
    Pages2ProgramFixture::SetUp();
    PutReferenceObjects([this](const std::string& db, const TJson& doc) { Put(db, doc); });
    Put("velmora-central", {{"_id", "am1"}, {"type", "automatch"}, {"name", "Sheetfed"}, {"press", "press_4"},
                            {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"}});
    TJson config = client->GetDocument("velmora-central", "config-report");
    config["folder_source_1"] = source;
    config["automatch_source_1"] = "am1";
    Put("velmora-central", config);
    fs::create_directories(source);
    // Scores that count, and tone value aims for cyan.
    TJson scoring = client->GetDocument("velmora-central", "scoring_std");
    for (const char* category : {"cmyk_deltae", "spot_deltae", "rgb_deltae", "half_dotgain"})
      scoring[category] = {{"enabled", true}, {"visible", true}, {"informative", false}, {"values", {5, 3, 0}}};
    scoring["color_codes"] = {68, 58, 0};
    Put("velmora-central", scoring);
    TJson cyan = client->GetDocument("velmora-central", "inktarget_targetset_ISO_cyan");
    cyan["dotgain"] = {{"targets", {{{"point", 25}, {"target", 11}, {"tolerance", {3, 4}}},
                                    {{"point", 50}, {"target", 14}, {"tolerance", {3, 4}}},
                                    {{"point", 75}, {"target", 11}, {"tolerance", {3, 4}}}}}};
    Put("velmora-central", cyan);
  }

  // A scan of the job's sheet copied into the source folder, written a
  // while ago so that the poll takes it as complete.
  void CopyScan(const std::string& job, int sheet) {
    std::string text = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + job);
    text = Replace(text, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(sheet));
    const std::string temporary = home / "scan.tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    const auto past = std::chrono::system_clock::now() - 1min;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count();
    const timespec times[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    fs::rename(temporary, source + "/" + job + "-" + std::to_string(sheet) + ".svf");
  }

  void WatchFolder() {
    Go("#/jobs");
    ASSERT_TRUE(Until("!!document.getElementById('watch')"));
    if (Eval("document.getElementById('watch').checked") != true) Click("#watch");
    ASSERT_TRUE(Until("document.getElementById('watch').checked", 10s));
  }

  // The view as a PNG file in the test's output folder under the build tree.
  void Shot(WebKitSnapshotRegion region, const std::string& file) {
    struct Shot {
      bool done = false;
      cairo_surface_t* surface = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        view, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<Shot*>(data);
          s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          s->done = true;
        },
        &shot);
    ASSERT_TRUE(RunLoopUntil([&] { return shot.done; }, 30s));
    ASSERT_NE(shot.surface, nullptr);
    fs::create_directories(VEL_TEST_OUTPUT_DIR);
    const std::string path = std::string(VEL_TEST_OUTPUT_DIR) + "/" + file;
    EXPECT_EQ(cairo_surface_write_to_png(shot.surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot.surface);
    std::cout << "Screenshot: " << path << "\n";
  }

  // The shown page at two window sizes, and the whole page at the larger.
  void Screenshots(const std::string& name) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{1600, 1000}}) {
      gtk_window_resize(GTK_WINDOW(window), w, h);
      gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
      RunLoopUntil([&] { return Eval("window.innerWidth") == w; }, 10s);
      RunLoopFor(500ms);
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      Shot(WEBKIT_SNAPSHOT_REGION_VISIBLE, "report-" + name + "-" + size + ".png");
      // The page itself never runs wider than the window.
      EXPECT_LE(Eval("document.documentElement.scrollWidth").get<int>(), w) << name << " at " << w;
    }
    Shot(WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, "report-" + name + "-whole.png");
    gtk_widget_set_size_request(GTK_WIDGET(view), -1, -1);
  }

  std::string source = home / "scans/press 1";
};

// The sheet shows every unit by its ink with the stored target and measured
// values, marks the solid outside its tolerance, and the production's mean
// Delta E per ink is the mean of the stored sheets' patches. Screenshots of
// both views at two window sizes go to the test's output folder.
TEST_F(ReportPagesProgramTest, TheSheetAndTheProductionShowTheStoredValues) {
  const std::string job = "Sheets job";
  std::string jobDb;
  const int rc = RunProgram([&] {
    WatchFolder();
    for (int sheet = 1; sheet <= 3; ++sheet) {
      CopyScan(job, sheet);
      ASSERT_TRUE(Until("seen.filter(function (s) { return s.indexOf('newreportscore:') === 0; }).length >= " +
                        std::to_string(sheet), 120s))
          << Eval("seen").dump() << Errors();
    }
    ASSERT_TRUE(Until(Shows("td.job-name", job)));
    Eval("Array.from(document.querySelectorAll('tr.job')).find(function (r) {"
         " return r.querySelector('td.job-name').textContent === " + json(job).dump() +
         "; }).querySelector('button.open').click()");
    ASSERT_TRUE(Until("document.querySelectorAll('td.sheet-number').length === 3 && "
                      "document.querySelectorAll('table.solids tr.unit').length === 4", 120s))
        << Texts("td.sheet-number").dump() << Errors();
    jobDb = Eval("JSON.parse(host.GetJobIndexDoc()).db_name").get<std::string>();
    // The newest sheet is shown.
    EXPECT_EQ(Eval("document.querySelector('.sheet-detail h3').textContent"), "Sheet 3");
    const TJson stored = client->GetDocument(jobDb, "scoring_3");
    const TJson targets = Eval("JSON.parse(host.GetCurrentInktargets())");
    const json rows = Eval("Array.from(document.querySelectorAll('table.solids tr.unit')).map(function (r) {"
                           " return Array.from(r.cells).map(function (c) { return c.textContent; }); })");
    const auto one = [](double x) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", x);
      return std::string(text);
    };
    const auto two = [](double x) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", x);
      return std::string(text);
    };
    struct Unit {
      std::string unit, ink;
    };
    const std::vector<Unit> units = {{"1", "black"}, {"2", "cyan"}, {"3", "magenta"}, {"4", "yellow"}};
    ASSERT_EQ(rows.size(), units.size()) << rows.dump();
    for (std::size_t i = 0; i < units.size(); ++i) {
      SCOPED_TRACE(units[i].ink);
      const TJson& solid = stored["solids"][units[i].unit];
      const TJson& target = targets[units[i].unit];
      const json& row = rows[i];
      EXPECT_EQ(row[0], units[i].ink);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(row[1 + c], one(target["lab_target"][c].get<double>()));
      EXPECT_EQ(row[4], one(solid["LAB"]["L"].get<double>()));
      EXPECT_EQ(row[5], one(solid["LAB"]["a"].get<double>()));
      EXPECT_EQ(row[6], one(solid["LAB"]["b"].get<double>()));
      EXPECT_EQ(row[7].get<std::string>().substr(0, one(solid["deltaE"].get<double>()).size()),
                one(solid["deltaE"].get<double>()));
      EXPECT_EQ(row[9], two(target["density"]["target"].get<double>()));
      EXPECT_EQ(row[10], two(solid["density"].get<double>()));
    }
    // Black is within its tolerance of 5, cyan (24.1) is not: colour and sign.
    EXPECT_EQ(Eval("document.querySelectorAll('table.solids tr.unit')[0].querySelector('td.delta-e').className"),
              "num delta-e ok");
    EXPECT_EQ(Eval("document.querySelectorAll('table.solids tr.unit')[1].querySelector('td.delta-e').className"),
              "num delta-e out");
    EXPECT_EQ(Eval("document.querySelectorAll('table.solids tr.unit')[1].querySelector('td.delta-e .sign').textContent"),
              "\u2717");
    EXPECT_EQ(Eval("getComputedStyle(document.querySelector('table.solids td.delta-e.out')).color"), "rgb(179, 38, 30)");
    // The header names the job's target set with its Delta E formula, as
    // the job's stored target set has them.
    const TJson targetset = client->GetDocument(jobDb, "targetset");
    const json fact = Eval(
        "(function () { var dt = Array.from(document.querySelectorAll('dl.facts dt')).find(function (d) {"
        " return d.textContent === 'Target set'; }); return dt ? dt.nextElementSibling.textContent : null; })()");
    ASSERT_TRUE(fact.is_string()) << fact.dump();
    EXPECT_EQ(fact.get<std::string>().substr(0, targetset["name"].get<std::string>().size()), targetset["name"]);
    if (targetset.contains("delta_e_formula"))
      EXPECT_NE(fact.get<std::string>().find(targetset["delta_e_formula"].get<std::string>()), std::string::npos)
          << fact.dump();
    // The sheet's category points are its score sheet's.
    const json categories = Eval("Array.from(document.querySelectorAll('table.categories tr.category')).map("
                                 "function (r) { return [r.cells[0].textContent, r.cells[1].textContent]; })");
    ASSERT_FALSE(categories.empty());
    EXPECT_EQ(categories[0], json::array({"Solids", std::to_string(stored["solids"]["cmyk"]["scoreReached"].get<int>()) +
                                                        " / " +
                                                        std::to_string(stored["solids"]["cmyk"]["scoreTotal"].get<int>())}));
    // The paper's neutral density against its target set's, both worked
    // out by the program.
    const json paperDensity = Texts("table.paper-density td");
    ASSERT_EQ(paperDensity.size(), 3u) << paperDensity.dump();
    for (int c = 0; c < 2; ++c)
      EXPECT_TRUE(std::regex_match(paperDensity[c].get<std::string>(), std::regex(R"(\d\.\d\d)"))) << paperDensity.dump();
    // Cyan's tone value increase against its aims, with its chart.
    EXPECT_GE(Eval("document.querySelectorAll('table.tvi tr.tvi').length").get<int>(), 12);
    EXPECT_EQ(Eval("document.querySelectorAll('.tvi-chart svg polyline').length >= 5"), true);
    Screenshots("sheet");

    // Up and down move through the sheets.
    Eval("(function (l) { l.focus(); l.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true})); return 0; })"
         "(document.querySelector('.sheet-list'))");
    EXPECT_TRUE(Until("document.querySelector('.sheet-detail h3').textContent === 'Sheet 2'"));
    EXPECT_EQ(Texts("tr.sheet.chosen td.sheet-number"), json::array({"2"}));

    // The production: the mean Delta E per ink of all sheets' patches.
    Click("button.production-tab");
    ASSERT_TRUE(Until("document.querySelectorAll('table.production-inks tr.ink-row').length === 4")) << Errors();
    const json production = Eval("Array.from(document.querySelectorAll('table.production-inks tr.ink-row')).map("
                                 "function (r) { return [r.cells[0].textContent, r.cells[2].textContent]; })");
    std::map<std::string, std::pair<double, int>> sums;
    for (int sheet = 1; sheet <= 3; ++sheet) {
      const TJson measurement = client->GetDocument(jobDb, "measurement_" + std::to_string(sheet));
      for (const auto& patch : measurement["Patches"]) {
        const std::string type = patch.value("PatchType", "");
        const double de = patch.value("DeltaE", 0.0);
        if ((type == "Solid" || type == "Spot") && patch.value("UnitNumber", 0) > 0 && de != 0) {
          auto& sum = sums[std::to_string(patch.value("UnitNumber", 0))];
          sum.first += de;
          sum.second += 1;
        }
      }
    }
    ASSERT_EQ(production.size(), units.size()) << production.dump();
    for (std::size_t i = 0; i < units.size(); ++i) {
      const auto& sum = sums[units[i].unit];
      ASSERT_GT(sum.second, 0) << units[i].ink;
      EXPECT_EQ(production[i][0], units[i].ink);
      EXPECT_EQ(production[i][1].get<std::string>().substr(0, one(sum.first / sum.second).size()),
                one(sum.first / sum.second))
          << units[i].ink;
    }
    // The production's points per category are those of the sheets' score
    // sheets (no OK sheet: every sheet counts).
    double reached = 0;
    double total = 0;
    for (int sheet = 1; sheet <= 3; ++sheet) {
      const TJson score = client->GetDocument(jobDb, "scoring_" + std::to_string(sheet));
      reached += score["solids"]["cmyk"]["scoreReached"].get<double>();
      total += score["solids"]["cmyk"]["scoreTotal"].get<double>();
    }
    ASSERT_GT(total, 0);
    EXPECT_EQ(Eval("document.querySelector('.production-view table.categories tr.category').cells[1].textContent"),
              std::to_string(static_cast<int>(reached)) + " / " + std::to_string(static_cast<int>(total)));
    EXPECT_GE(Eval("document.querySelectorAll('.trend-chart svg').length").get<int>(), 9);
    // Every getter the report called answered: no error was shown.
    EXPECT_EQ(Texts("#errors div"), json::array());
    Screenshots("production");
    // The chosen view is kept in the configuration for the next time.
    EXPECT_TRUE(RunLoopUntil(
        [&] { return client->GetDocument("velmora-central", "config-report").value("report_view", "") == "production"; },
        10s));
  });
  EXPECT_EQ(rc, 0);
}

// Opening another job empties the report at once: while it loads the old
// job's rows never show; deleting the open job leaves an empty report that
// says why.
TEST_F(ReportPagesProgramTest, SwitchingJobsNeverShowsTheOldRowsAndDeletingEmptiesTheReport) {
  const int rc = RunProgram([&] {
    WatchFolder();
    CopyScan("First job", 1);
    CopyScan("First job", 2);
    CopyScan("Second job", 5);
    ASSERT_TRUE(Until(Shows("td.job-name", "First job") + " && " + Shows("td.job-name", "Second job") +
                          " && seen.filter(function (s) { return s.indexOf('newreportscore:') === 0; }).length >= 3",
                      180s))
        << Eval("seen").dump() << Errors();
    const auto open = [&](const std::string& name) {
      Go("#/jobs");
      ASSERT_TRUE(Until(Shows("td.job-name", name)));
      Eval("Array.from(document.querySelectorAll('tr.job')).find(function (r) {"
           " return r.querySelector('td.job-name').textContent === " + json(name).dump() +
           "; }).querySelector('button.open').click()");
    };
    open("First job");
    ASSERT_TRUE(Until("document.querySelector('.job-title').textContent === 'First job' && "
                      "document.querySelectorAll('td.sheet-number').length === 2 && "
                      "!document.querySelector('.report-layout').hidden", 120s))
        << Errors();

    // What the report shows, polled while the second job loads.
    const std::string snapshot =
        "(function () { var layout = document.querySelector('.report-layout');"
        " return {title: document.querySelector('.job-title').textContent,"
        " shown: !layout.hidden && layout.offsetParent !== null,"
        " busy: !document.querySelector('.report-busy').hidden,"
        " sheets: Array.from(document.querySelectorAll('td.sheet-number')).filter(function (c) {"
        " return c.offsetParent !== null; }).map(function (c) { return c.textContent; })}; })()";
    open("Second job");
    std::vector<json> seenWhileLoading;
    bool sawBusy = false;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          const json now = Eval(snapshot);
          seenWhileLoading.push_back(now);
          if (now.value("busy", false)) sawBusy = true;
          return now.value("title", "") == "Second job" && now.value("shown", false) &&
                 now["sheets"] == json::array({"5"});
        },
        120s))
        << seenWhileLoading.back().dump() << Errors();
    EXPECT_TRUE(sawBusy);
    for (const json& now : seenWhileLoading) {
      EXPECT_FALSE(now.value("shown", false) && now.value("title", "") != "Second job") << now.dump();
      for (const json& sheet : now["sheets"]) EXPECT_EQ(sheet, "5") << now.dump();
    }

    // The open job is deleted: the report empties and says why.
    Eval("host.DeleteJobs(JSON.stringify(['Second job']))");
    ASSERT_TRUE(Until("!document.querySelector('.report-empty').hidden && "
                      "document.querySelector('.report-layout').hidden"))
        << Eval(snapshot).dump();
    EXPECT_EQ(Eval("document.querySelector('.report-empty').textContent"), "The job was deleted: Second job");
    // Later broadcasts do not bring it back.
    Eval("(window.postMessage('report:updated', '*'), 0)");
    RunLoopFor(1s);
    EXPECT_EQ(Eval("document.querySelector('.report-layout').hidden"), true);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vel::test
