// The program's pages in a real WebKit view on a virtual display, installed
// as the program installs them and talking to the real bridge. The native
// functions that the pages read their data from answer from a script of the
// test, so each case can put server text, failures and broadcasts exactly
// where it needs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "shell/commands/NativeTable.h"
#include "shell/host/IHostServer.h"
#include "tests/shell/NativeArguments.h"
#include "tests/shell/ScriptedPagesFixture.h"

namespace vel::test {
namespace {

using nlohmann::json;

// What the scripted natives answer and what they were called with.
struct TScript {
  // Most answers are JSON text inside a string, made with Text(); a few are plain values such as
  // TJson(false), because the page takes those natives' results without parsing them.
  std::map<std::string, TJson> answers;  // no entry: undefined
  std::set<std::string> failing;         // these raise
  // The arguments of each call as one array, oldest call first, under the native's name. Failing
  // calls are in here too.
  std::map<std::string, std::vector<TJson>> calls;
  std::string initError;                 // what GetInitErrors raises once
};
// The table's handlers are free functions and cannot reach the fixture, so they go through this
// pointer. They do not check it for null: it has to be set before a scripted native runs.
TScript* theScript = nullptr;

// One handler serves all the scripted names. It records the call, then raises if the name is
// failing, then derives a job part if it can, and otherwise gives the stored answer.
TNativeResult Scripted(TNativeCall& call) {
  const std::string name(call.Name());
  // Recorded before the failure check, so a test can count a call that raised.
  theScript->calls[name].push_back(ArgumentsOf(call));
  // The text ends up in the banner after the bridge's own words, for example "Error calling host
  // function: GetJobs: scripted failure of GetJobs".
  if (theScript->failing.count(name)) throw std::runtime_error("scripted failure of " + name);
  // The program hands out the parts of the current job it holds: a script
  // that gives the job gives them too.
  static const std::map<std::string, std::string> kJobParts = {
      {"GetJobIndexDoc", "index"}, {"GetJobScoringDoc", "scoring"}, {"GetJobTargetset", "targetset"},
      {"GetCurrentInktargets", "inktargets"}};
  // A part is derived only when the script has no answer of its own for that native and
  // GetCurrentJob holds text. With GetCurrentJob at {"index":{"_id":"J1"}}, GetJobIndexDoc answers
  // the text {"_id":"J1"} and GetJobTargetset, whose member is absent, answers "{}".
  const auto part = kJobParts.find(name);
  const auto job = theScript->answers.find("GetCurrentJob");
  if (part != kJobParts.end() && !theScript->answers.count(name) && job != theScript->answers.end() &&
      job->second.is_string()) {
    // The job is kept as text, so it is parsed here and the part is dumped again: the page expects
    // text from these natives as well.
    const TJson parsed = TJson::parse(job->second.get<std::string>());
    return TJson(parsed.value(part->second, TJson::object()).dump());
  }
  const auto answer = theScript->answers.find(name);
  // Natives such as LoadJob, DeleteJobs and SetScoring have no answer in the set-up and end here;
  // the tests look at their arguments instead.
  if (answer == theScript->answers.end()) return std::nullopt;
  return answer->second;
}

// As the command service does: the start-up errors once, as one page error.
TNativeResult InitErrors(TNativeCall& call) {
  // Counted even when there is no error to raise, so that the count shows how often the page
  // asked.
  theScript->calls["GetInitErrors"].push_back(TJson::array());
  if (!theScript->initError.empty()) {
    call.Services().errors->RaiseError("Error on initialization", theScript->initError);
    // Emptied after the first raise, so a second call adds no second line to the banner.
    theScript->initError.clear();
  }
  return std::nullopt;
}

// The natives the pages read and send; the others keep the program's own
// handlers (last error, name, version, quit).
const std::set<std::string> kScriptedNames = {
    "GetLanguage", "GetHelpPage", "GetCurrentDoc", "GetJobs", "GetJobsStats", "GetReportsQueue",
    "IsWatchActive", "StartWatch", "LoadJob", "DeleteJobs", "SaveJobListSort", "GetCurrentJob",
    "GetMeasurementsScoring", "GetAllSides", "GetScoring", "GetSheetReport", "GetSheetScoring",
    "GetReportsScoring", "GetReportsOverall", "GetReportsDeltaE", "GetReportsDensityAvg", "SetScoring",
    "GetReportDoc", "GetLabSpaceRGB",
    "MinimizeApp", "GetNewIndexDoc", "GetPDFConfig", "GetPrinters", "GetConfigDoc",
    "GetAnyConfigDoc", "SaveConfigString", "GetJobIndexDoc", "GetJobScoringDoc", "GetJobTargetset",
    "GetTargetsets", "GetCurrentInktargets", "GetAllMeasurements", "GetLastScanParams", "GetCurrentJobName",
    "GetMakeReadyTime", "GetProductionTime", "GetLastMeasurementTime", "GetReportsMeasurementTimes",
    "GetReportsColorimetric", "GetReportsMidtone", "GetReportsOverprints", "GetReportsDotgain",
    "GetReportsPrintLAB", "GetDotgainAverages"};

// Copies the program's table and swaps handlers by name. The rows themselves stay, so the page
// sees the same set of natives as in the program. A name in kScriptedNames without a row in the
// table has no effect.
std::vector<TNativeRow> PageTable() {
  std::vector<TNativeRow> rows(NativeTable().begin(), NativeTable().end());
  for (auto& row : rows) {
    if (row.name == "GetInitErrors") row.handler = InitErrors;
    else if (kScriptedNames.count(std::string(row.name))) row.handler = Scripted;
  }
  return rows;
}

// Wraps a value the way the text-answering natives do: an empty object becomes the two-character
// string "{}", which the page parses itself.
TJson Text(const json& value) { return TJson(value.dump()); }

// One entry of the job list. The timestamp must have the form 2026-12-01T10:00:00Z, because date
// and time are cut out by position: characters 0 to 9 give "2026-12-01" and 11 to 15 give "10:00".
// The name serves as id, key and document id alike.
json Job(const std::string& name, const std::string& press, double score, const std::string& colour,
         const std::string& timestamp) {
  return {{"id", name}, {"key", name}, {"d", timestamp.substr(0, 10)}, {"t", timestamp.substr(11, 5)},
          {"doc", {{"_id", name}, {"press", press}, {"timestamp", timestamp}, {"current_scoring", score},
                   {"current_scoring_color", colour}}}};
}

// Each test gets its own script, filled with the answers of a program that holds no job and no
// lists. A test changes single entries before Open, or between a page's reads, and then compares
// what the page shows with what the natives were called with.
class PagesBrowserTest : public ScriptedPagesFixture {
 protected:
  PagesBrowserTest() : ScriptedPagesFixture(PageTable(), 1000, 700) {}

  // The pointer and the answers are in place before the base set-up runs, so a native called from
  // then on finds its script.
  void SetUp() override {
    theScript = &script;
    // Every list and object here is empty but well formed, so a page can start without an error
    // line. Tests replace the entries they need and rely on the rest staying neutral.
    script.answers = {
        {"GetLanguage", Text(json::object())},
        {"GetHelpPage", TJson("")},
        {"GetCurrentDoc", Text(json::object())},
        {"GetJobs", Text(json::array())},
        {"GetJobsStats", Text(json::object())},
        {"GetReportsQueue", Text(json::object())},
        {"IsWatchActive", TJson(false)},
        {"StartWatch", TJson(true)},
        {"GetCurrentJob", Text(json::object())},
        {"GetMeasurementsScoring", TJson::array()},
        {"GetAllSides", Text(json::object())},
        {"GetScoring", Text(json::object())},
        {"GetSheetReport", Text(json::object())},
        {"GetSheetScoring", Text(json::object())},
        {"GetReportsScoring", Text(json::array())},
        {"GetReportsOverall", Text(json::object())},
        {"GetReportsDeltaE", Text(json::array())},
        {"GetReportsDensityAvg", Text(json::array())},
        {"GetReportDoc", Text(json::object())},
        {"GetLabSpaceRGB", Text(json::array({"0,0,0", "0,152,218", "0,0,0", "0,0,0", "0,0,0"}))},
        // The report's print panel.
        {"GetPDFConfig", Text(json::object())},
        {"GetPrinters", Text(json::array())},
        {"GetConfigDoc", Text(json::object())},
        // The report's header, times and program-computed tables, as the
        // program answers them before a job is loaded.
        {"GetAnyConfigDoc", Text(json::object())},
        {"SaveConfigString", json()},
        {"GetTargetsets", Text(json::object())},
        {"GetAllMeasurements", Text(json::object())},
        {"GetLastScanParams", Text(json::object())},
        {"GetCurrentJobName", TJson("")},
        {"GetMakeReadyTime", TJson(0)},
        {"GetProductionTime", TJson(0)},
        {"GetLastMeasurementTime", TJson("")},
        {"GetReportsMeasurementTimes", Text(json::array())},
        {"GetReportsColorimetric", Text(json::array())},
        {"GetReportsMidtone", Text(json::array())},
        {"GetReportsOverprints", Text(json::array())},
        {"GetReportsDotgain", Text(json::object())},
        {"GetReportsPrintLAB", Text(json::object())},
        {"GetDotgainAverages", Text(json::object())},
    };
    ScriptedPagesFixture::SetUp();
  }
  // The pointer is cleared after the base has shut down, since a page that is still open could
  // call a native until then.
  void TearDown() override {
    ScriptedPagesFixture::TearDown();
    theScript = nullptr;
  }

  // Looking up a name creates an empty entry in calls. A test that checks script.calls.empty() has
  // to do so before it uses this.
  std::size_t Calls(const std::string& name) { return script.calls[name].size(); }
  // Gives null when the native was not called, so a comparison with an argument array fails with a
  // readable message. The dump and parse turn the recorded value into the json type the tests
  // compare with.
  json LastArguments(const std::string& name) {
    const auto& calls = script.calls[name];
    return calls.empty() ? json() : json::parse(calls.back().dump());
  }
  // offsetParent is null when the element or one of its ancestors has display none, so this also
  // notices a hidden parent. A selector that matches nothing counts as not visible. Dumping the
  // selector as JSON gives a quoted JavaScript string, so quotes inside it do no harm.
  json Visible(const std::string& selector) {
    return Eval("(function (e) { return !!e && e.offsetParent !== null; })(document.querySelector(" +
                json(selector).dump() + "))");
  }
  // The banner appends, so the last child is the newest line; an empty banner gives an empty
  // string instead of a script error.
  std::string LastErrorLine() {
    return Eval("(function (l) { return l ? l.textContent : ''; })(document.getElementById('errors')"
                ".lastElementChild)")
        .get<std::string>();
  }

  // Whether the banner shows that line (pages that start later may add
  // their own lines after it).
  bool HasErrorLine(const std::string& line) {
    // Compares the whole text of a line, including a line break at its end.
    return Eval("Array.from(document.querySelectorAll('#errors .error-line')).some((l) => l.textContent === " +
                json(line).dump() + ")")
        .get<bool>();
  }

  // Handlers reach this object by address through theScript. Tests may assign a whole new value to
  // it, but the object has to stay the same one.
  TScript script;
};

// Walks the frame around the pages: name and version, the start-up error, the error banner, the
// busy sign, and the minimise and quit buttons.
TEST_F(PagesBrowserTest, TheFrameShowsErrorsOnceAndTheBusyStateAndEndsTheProgram) {
  // Set before Open, because the frame asks for the start-up errors as it starts. The title and
  // the text are joined with ": " and the final line break is kept.
  script.initError = "No configuration\n";
  Open("");
  EXPECT_EQ(Eval("location.hash"), "#/report/home");
  EXPECT_EQ(Eval("document.getElementById('name').textContent"), "QDReport");
  EXPECT_EQ(Eval("document.getElementById('version').textContent"), "1.2.3");
  EXPECT_TRUE(RunLoopUntil([&] { return HasErrorLine("Error on initialization: No configuration\n"); }))
      << LastErrorLine();
  EXPECT_TRUE(Visible("#error-banner"));

  // Other routes do not ask again for the start-up errors.
  Eval("(location.hash = '#/jobs', 0)");
  // Waits for the job table as well as the address, so the other page has really been built before
  // the route goes back.
  EXPECT_TRUE(Until("location.hash === '#/jobs' && !!document.querySelector('table.jobs')"));
  Eval("(location.hash = '#/report/home', 0)");
  Settle();
  // InitErrors records a call even when it has nothing left to raise, so a count of one proves
  // that the route changes did not ask again.
  EXPECT_EQ(Calls("GetInitErrors"), 1u);

  // A failed call: its error, as the bridge reports it, is the newest line.
  Eval("host.RaiseError('Error loading job score', 'view failed')");
  EXPECT_TRUE(RunLoopUntil([&] { return LastErrorLine() == "Error loading job score: view failed"; }));
  Eval("document.getElementById('errors-dismiss').click()");
  EXPECT_EQ(Visible("#error-banner"), false);

  EXPECT_EQ(Visible("#busy"), false);
  Broadcast("spin:show");
  // A broadcast reaches the page some time after it is sent, so the state is awaited rather than
  // read at once.
  EXPECT_TRUE(Until("!document.getElementById('busy').hidden"));
  Broadcast("spin:hide");
  EXPECT_TRUE(Until("document.getElementById('busy').hidden"));

  Eval("document.getElementById('minimise').click()");
  EXPECT_EQ(Calls("MinimizeApp"), 1u);
  // Checked before the click on quit, so that the one quit counted afterwards can only come from
  // that button.
  EXPECT_EQ(hostServer.quits, 0);
  Eval("document.getElementById('quit').click()");
  EXPECT_EQ(hostServer.quits, 1);
}

// The help button asks for the page of the current route and shows either the file in a frame or a
// note that there is none.
TEST_F(PagesBrowserTest, HelpOfTheShownRouteOrWordThatThereIsNone) {
  const std::string help = folder.Write("help/en/jobs.html", "<p id='h'>Jobs help</p>");
  // A plain string, not Text(): this native answers a path, and the page turns it into the file
  // URL that is compared below.
  script.answers["GetHelpPage"] = TJson(help);
  Open("#/jobs");
  Eval("document.getElementById('help').click()");
  // The route is passed without its leading "#/"; a route of two parts keeps its inner slash, as
  // "report/home" further down shows.
  EXPECT_EQ(LastArguments("GetHelpPage"), json::array({"jobs"}));
  EXPECT_EQ(Eval("document.getElementById('help-frame').src"), FileUrl(help));
  EXPECT_EQ(Visible("#help-none"), false);

  // An empty path stands for a route without help. The frame used a moment ago has to give way to
  // the note.
  script.answers["GetHelpPage"] = TJson("");
  Eval("document.getElementById('help-close').click()");
  Eval("(location.hash = '#/report/home', 0)");
  EXPECT_TRUE(Until("location.hash === '#/report/home'"));
  Eval("document.getElementById('help').click()");
  EXPECT_EQ(LastArguments("GetHelpPage"), json::array({"report/home"}));
  EXPECT_EQ(Visible("#help-none"), true);
  EXPECT_EQ(Visible("#help-frame"), false);
}

// The language file's texts, English where it has none; a new language
// relabels the frame and builds the pages again.
TEST_F(PagesBrowserTest, TextsComeFromTheLanguageFileWithEnglishWhereItHasNone) {
  // Two ways to lack a text: "Help" has no entry and "Jobs" has an empty one. Both fall back to
  // English, so the navigation below still reads "Jobs".
  script.answers["GetLanguage"] = Text({{"Quit", "Ende"}, {"Jobs", ""}});
  Open("#/jobs");
  EXPECT_EQ(Eval("document.getElementById('quit').textContent"), "Ende");
  EXPECT_EQ(Eval("document.getElementById('help').textContent"), "Help");
  EXPECT_EQ(Texts("#nav a"), json::array({"Report", "Jobs", "Target sets", "Presses", "Settings", "Auto-match",
                                          "Scoring sheets", "Spot colours", "Aliases", "Trend", "Plate-maker export"}));

  // This language has no "Quit", so the button must return to English and not keep "Ende" from the
  // language before. The markup in "Name" must show as typed, since language texts are data too.
  script.answers["GetLanguage"] = Text({{"Jobs", "Auftr\u00e4ge"}, {"Name", "<b>Name</b>"}});
  Broadcast("new:language");
  EXPECT_TRUE(Until("document.getElementById('quit').textContent === 'Quit'"));
  EXPECT_EQ(Texts("#nav a"), json::array({"Report", "Auftr\u00e4ge", "Target sets", "Presses", "Settings", "Auto-match",
                                          "Scoring sheets", "Spot colours", "Aliases", "Trend", "Plate-maker export"}));
  EXPECT_EQ(Texts(".jobs-main h2"), json::array({"Auftr\u00e4ge"}));
  // The arrow follows the label of the column the list is sorted by. No sort is stored here, so it
  // stands at the name column, pointing up.
  EXPECT_EQ(Texts("th.sortable")[0], "<b>Name</b> \u25b2");
  // Building the pages again must replace the old section; a second one would mean the old page
  // was left behind.
  EXPECT_EQ(Eval("document.querySelectorAll('section.page').length"), 1);
}

// Which broadcasts make a page read its data again: its own ids and id
// prefixes while it is shown, nothing else.
TEST_F(PagesBrowserTest, TheShownPageReadsAgainOnItsBroadcastsOnly) {
  // Counts reads before and after each broadcast, first with the jobs page shown and then with the
  // report.
  Open("#/jobs");
  EXPECT_EQ(Texts("#nav a"), json::array({"Report", "Jobs", "Target sets", "Presses", "Settings", "Auto-match",
                                          "Scoring sheets", "Spot colours", "Aliases", "Trend", "Plate-maker export"}));
  EXPECT_EQ(Texts("#nav a.active"), json::array({"Jobs"}));
  // The broadcast id, the native whose calls are counted and how many calls the broadcast should
  // add.
  struct Case {
    std::string id, call;
    std::size_t more;
  };
  // The ids with a score behind "newreportscore:" match by prefix, with or without a job database
  // in them. The bare "newreportscore" lacks the colon and must cause no read. "reports:queue" is
  // listed twice to show that it reads the queue but not the jobs.
  const std::vector<Case> cases = {
      {"loaded:jobs", "GetJobs", 1},
      {"created:job", "GetJobs", 1},
      {"recreated:job", "GetJobs", 1},
      {"cleared:currentjob", "GetJobs", 1},
      {"newreportscore:job_2026-12-18-01-00-00:87:success", "GetJobs", 1},
      {"newreportscore:91:warn", "GetJobs", 1},
      {"refresh:jobsstats", "GetJobsStats", 1},
      {"reports:queue", "GetReportsQueue", 1},
      {"reports:queue", "GetJobs", 0},
      {"report:updated", "GetJobs", 0},
      {"report:updated", "GetCurrentJob", 0},
      {"newreportscore", "GetJobs", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.call);
    // Taken anew for each case, because the counts keep growing over the whole test.
    const std::size_t before = Calls(c.call);
    Broadcast(c.id);
    Settle();
    // An exact count, so a page that reads twice on one broadcast fails as well as one that does
    // not read.
    EXPECT_EQ(Calls(c.call), before + c.more);
  }

  Eval("(location.hash = '#/report/home', 0)");
  EXPECT_TRUE(Until("location.hash === '#/report/home'"));
  // Lets the reads caused by the route change finish, so that they are not counted for the first
  // broadcast.
  Settle();
  for (const std::string id : {"loaded:currentjob", "report:updated", "refetch:scores", "job:refreshed",
                               "reload:datetimes"}) {
    SCOPED_TRACE(id);
    // Both counts are taken before the broadcast: the report's must grow, while the jobs page is
    // no longer shown and must stay quiet.
    const std::size_t jobs = Calls("GetJobs"), report = Calls("GetCurrentJob");
    Broadcast(id);
    Settle();
    // The report and its print panel read the job again.
    EXPECT_GT(Calls("GetCurrentJob"), report);
    EXPECT_EQ(Calls("GetJobs"), jobs);
  }
}

// Printable routes belong to a script of their own: the frame must not be built and no native may
// be called, not even the one for start-up errors.
TEST_F(PagesBrowserTest, AnUnknownRouteLeadsToTheReportAndPrintablePagesGetNoFrame) {
  // The browser keeps scripts it loaded: the stand-in goes first.
  Prepare();
  folder.Write("ui/printable.js", "window.velPrintable = { start: function () { document.title = 'printable'; } };");
  Open("#/report/printable/1");
  EXPECT_EQ(Eval("document.title"), "printable");
  EXPECT_EQ(Eval("document.getElementById('frame-bar')"), nullptr);
  Settle();
  // Holds only because nothing looked up a call count earlier in this test, which would have left
  // an entry in the map.
  EXPECT_TRUE(script.calls.empty());

  Open("#/nowhere");
  EXPECT_TRUE(Until("location.hash === '#/report/home'"));
  // The set-up's current job is an empty object, so the report shows its note for no job.
  EXPECT_EQ(Visible(".no-job"), true);
}

// Names, presses and errors come from scan files and the server: they show
// as text and no markup in them runs.
TEST_F(PagesBrowserTest, ServerTextShowsAsText) {
  // If this were inserted as markup, the image would fail to load and its handler would call
  // QuitApp, which hostServer counts.
  const std::string evil = "<img src=x onerror=host.QuitApp()>";
  // The colour normally becomes part of a class name. This one holds a quote that would end the
  // attribute and add a click handler; as it is no known colour, the cell must keep the bare class
  // "score".
  script.answers["GetJobs"] =
      Text(json::array({Job(evil, "<b>P</b>", 87, "success\" onclick=\"host.QuitApp()", "2026-12-01T10:00:00Z")}));
  // Folder and file both carry markup. The list shows the file without its folder, so the expected
  // entry begins at "<img".
  script.answers["GetReportsQueue"] =
      Text({{"/scans/<i>1</i>", {{"queue", {"/scans/<i>1</i>/<img src=x onerror=host.QuitApp()>.xml"}}}}});
  Open("#/jobs");
  EXPECT_TRUE(Until("document.querySelectorAll('tr.job').length === 1"));
  EXPECT_EQ(Texts("td.job-name"), json::array({evil}));
  EXPECT_EQ(Texts("td.job-press"), json::array({"<b>P</b>"}));
  EXPECT_EQ(Eval("document.querySelector('td.job-score span').className"), "score");
  EXPECT_EQ(Texts(".folder-name"), json::array({"/scans/<i>1</i>"}));
  EXPECT_EQ(Texts(".queue li"), json::array({"<img src=x onerror=host.QuitApp()>.xml"}));

  // The title and the message of an error are both shown, so both carry markup here.
  Eval("host.RaiseError(" + json(evil).dump() + ", '<script>host.QuitApp()</script>')");
  EXPECT_TRUE(RunLoopUntil([&] { return LastErrorLine() == evil + ": <script>host.QuitApp()</script>"; }));

  script.answers["GetCurrentJob"] = Text({{"index", {{"_id", evil}, {"press", evil}}}});
  Eval("(location.hash = '#/report/home', 0)");
  EXPECT_TRUE(Until("document.querySelector('.job-title').textContent.length > 0"));
  EXPECT_EQ(Eval("document.querySelector('.job-title').textContent"), evil);

  // A failing image reports its error later, not at insertion. Without this pause the checks below
  // could pass before a handler had a chance to run.
  RunLoopFor(std::chrono::milliseconds(500));
  EXPECT_EQ(Eval("document.querySelectorAll('img, b, i, script:not([src])').length"), 1);  // the page's own
  EXPECT_EQ(hostServer.quits, 0);
}

// A call that fails answers undefined: the page keeps what it shows and the
// error banner tells why.
TEST_F(PagesBrowserTest, APageKeepsItsDataWhenACallFails) {
  // The field shown holds a script expression that reads what the page displays; it is evaluated
  // before and after the failure and the two results are compared.
  struct Case {
    std::string route, call, broadcast, shown;
    json answer;
    bool statusAnswer;  // the call can answer a failed load's status object
  };
  const std::vector<Case> cases = {
      {"#/jobs", "GetJobs", "loaded:jobs", "Array.from(document.querySelectorAll('td.job-name')).map(e => e.textContent)",
       Text(json::array({Job("J1", "P", 80, "warn", "2026-12-01T10:00:00Z"),
                         Job("J2", "P", 90, "success", "2026-12-02T10:00:00Z")})),
       true},
      {"#/jobs", "GetReportsQueue", "reports:queue",
       "Array.from(document.querySelectorAll('.folder-name')).map(e => e.textContent)",
       Text({{"/scans/1", {{"queue", json::array()}}}}), false},
      {"#/report/home", "GetCurrentJob", "loaded:currentjob", "document.querySelector('.job-title').textContent",
       Text({{"index", {{"_id", "J1"}}}}), false},
      {"#/report/home", "GetMeasurementsScoring", "report:updated",
       "Array.from(document.querySelectorAll('td.sheet-number')).map(e => e.textContent)",
       TJson::array({{{"key", 1}, {"value", {{"ts", "2026-12-01T10:00:00Z"}}}, {"data", {1, 80}}}}), false},
  };
  // A copy of the neutral script. Restoring it for each case also clears the recorded calls and
  // the failing names, and theScript still points to the same object.
  const TScript start = script;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    script = start;
    // A job is present in each case, since the report needs one to show sheets. The next line may
    // replace it when GetCurrentJob is itself the call under test.
    script.answers["GetCurrentJob"] = Text({{"index", {{"_id", "J1"}}}});
    script.answers[c.call] = c.answer;
    Open(c.route);
    const json shown = Eval(c.shown);
    // Guards the test itself: a page that showed nothing from the start would keep its nothing and
    // pass.
    ASSERT_TRUE(!shown.empty() && shown != "" && shown != json::array()) << shown;

    // The good answer stays in the script, but the raise comes first, so the reread caused by the
    // broadcast gets undefined.
    script.failing = {c.call};
    Broadcast(c.broadcast);
    EXPECT_TRUE(RunLoopUntil([&] {
      return HasErrorLine("Error calling host function: " + c.call + ": scripted failure of " + c.call);
    }))
        << LastErrorLine();
    EXPECT_EQ(Eval(c.shown), shown);

    // A failed load can also answer with a status object where a list is expected. The page must
    // not take it for an empty list and clear its rows.
    if (c.statusAnswer) {
      script.failing.clear();
      script.answers[c.call] = Text({{"status", "error"}, {"error", true}});
      Broadcast(c.broadcast);
      Settle();
      EXPECT_EQ(Eval(c.shown), shown);
    }
  }
}

// Covers the job list from the stored sort order through sorting and deleting to opening a job.
TEST_F(PagesBrowserTest, JobsAreSortedOpenedAndDeletedAfterConfirmation) {
  // Direction 1 is descending and 0 ascending, as the cases below confirm.
  script.answers["GetCurrentDoc"] = Text({{"jobs_list_sort_field", "current_scoring"}, {"jobs_list_sort_direction", 1}});
  // "alpha" is in lower case on purpose: it comes before "Beta" only if case is ignored. The score
  // 91.25 shows as 91.3, while 85 and 70 show without a decimal.
  script.answers["GetJobs"] = Text(json::array({Job("Beta", "P2", 91.25, "success", "2026-12-03T10:00:00Z"),
                                                Job("alpha", "P1", 70, "error", "2026-12-01T10:00:00Z"),
                                                Job("Gamma", "P3", 85, "warn", "2026-12-02T10:00:00Z")}));
  script.answers["GetJobsStats"] =
      Text({{"press", {{{"key", "P1"}, {"value", 1}}, {{"key", "P2"}, {"value", 2}}}}, {"status", "done"}});
  Open("#/jobs");
  EXPECT_EQ(Texts("td.job-name"), json::array({"Beta", "Gamma", "alpha"}));  // as kept: score, descending
  EXPECT_EQ(Texts("td.job-score"), json::array({"91.3", "85", "70"}));
  EXPECT_EQ(Eval("document.querySelector('td.job-score span').className"), "score score-success");
  EXPECT_EQ(Texts("td.job-date"), json::array({"2026-12-03 10:00", "2026-12-02 10:00", "2026-12-01 10:00"}));
  EXPECT_EQ(Texts(".stats-part"), json::array({"Jobs per press: P1 1, P2 2"}));

  struct Case {
    std::string header;
    json order, saved;
  };
  // The clicks build on each other. A click on a new column sorts ascending, and a second click on
  // the same column turns the order round. Score starts at 0 again, although it was stored as
  // descending, because other columns were chosen in between.
  const std::vector<Case> cases = {
      {"Name", {"alpha", "Beta", "Gamma"}, {"_id", 0}},
      {"Name", {"Gamma", "Beta", "alpha"}, {"_id", 1}},
      {"Date", {"alpha", "Gamma", "Beta"}, {"timestamp", 0}},
      {"Score", {"alpha", "Gamma", "Beta"}, {"current_scoring", 0}},
      {"Press", {"alpha", "Beta", "Gamma"}, {"press", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved.dump());
    // Matches the beginning of the header text, because the sorted column has an arrow behind its
    // label.
    Eval("Array.from(document.querySelectorAll('th.sortable')).find(function (h) { return h.textContent.indexOf(" +
         json(c.header).dump() + ") === 0; }).click()");
    EXPECT_EQ(Texts("td.job-name"), c.order);
    EXPECT_EQ(LastArguments("SaveJobListSort"), c.saved);
  }

  // Delete asks first; cancelling deletes nothing.
  EXPECT_EQ(Eval("document.querySelector('button.delete').disabled"), true);
  // The last sort was by press, so the rows are alpha, Beta, Gamma. Rows 0 and 2 are ticked,
  // leaving out the middle one to show that the choice is not a range.
  Eval("document.querySelectorAll('tr.job input')[0].click()");
  Eval("document.querySelectorAll('tr.job input')[2].click()");
  Eval("document.querySelector('button.delete').click()");
  EXPECT_EQ(Visible(".confirm"), true);
  Eval("document.querySelector('button.confirm-cancel').click()");
  EXPECT_EQ(Visible(".confirm"), false);
  EXPECT_EQ(Calls("DeleteJobs"), 0u);
  // Nothing is ticked again, so the choice has to survive the cancelled question.
  Eval("document.querySelector('button.delete').click()");
  Eval("document.querySelector('button.confirm-delete').click()");
  ASSERT_EQ(Calls("DeleteJobs"), 1u);
  // The native takes one argument, the ids as JSON text, hence the second parse.
  EXPECT_EQ(json::parse(LastArguments("DeleteJobs")[0].get<std::string>()), json::array({"alpha", "Gamma"}));

  // Row 1 is Beta. LoadJob answers undefined here, and the page must still go to the report.
  Eval("document.querySelectorAll('tr.job button.open')[1].click()");
  EXPECT_EQ(LastArguments("LoadJob"), json::array({"Beta"}));
  EXPECT_TRUE(Until("location.hash === '#/report/home'"));
}

// The loaded list does not hold what the hot folder did since: a created
// job comes as its index entry, a new score by its job database; the next
// loaded list replaces both.
TEST_F(PagesBrowserTest, CreatedJobsAndNewScoresShowUntilTheListIsLoadedAgain) {
  // The database name links a score broadcast to its row: "newreportscore:job_old:75:warn" carries
  // the database, the score and the colour.
  json old = Job("Old", "P", 70, "error", "2026-12-01T10:00:00Z");
  old["doc"]["db_name"] = "job_old";
  script.answers["GetJobs"] = Text(json::array({old}));
  Open("#/jobs");
  // The entry has no score of its own, so the 88 expected below can only come from the broadcast
  // that was sent before the job was listed.
  json created = Job("New", "P", 0, "", "2026-12-02T10:00:00Z");
  created["doc"]["db_name"] = "job_new";
  script.answers["GetNewIndexDoc"] = Text(created);

  struct Case {
    std::string id;
    json names, scores;
  };
  // A sequence, not separate cases. The score for job_new arrives while the job is unknown,
  // changes nothing yet, and shows as 88 once the job is created. A score without a database and
  // one that is no number leave the rows alone. A recreated job is not listed twice. Loading the
  // list drops New and returns Old to 70.
  const std::vector<Case> cases = {
      {"newreportscore:job_new:88:success", {"Old"}, {"70"}},
      {"created:job", {"New", "Old"}, {"88", "70"}},
      {"newreportscore:job_old:75:warn", {"New", "Old"}, {"88", "75"}},
      {"newreportscore:90:success", {"New", "Old"}, {"88", "75"}},
      {"newreportscore:job_old:x:warn", {"New", "Old"}, {"88", "75"}},
      {"recreated:job", {"New", "Old"}, {"88", "75"}},
      {"loaded:jobs", {"Old"}, {"70"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Broadcast(c.id);
    Settle();
    EXPECT_EQ(Texts("td.job-name"), c.names);
    EXPECT_EQ(Texts("td.job-score"), c.scores);
  }
  // Sent again after the reload, when Old is the only row: the colour must change from error to
  // warn along with the score.
  Broadcast("newreportscore:job_old:75:warn");
  Settle();
  EXPECT_EQ(Eval("document.querySelector('td.job-score span').className"), "score score-warn");
}

// Each watched folder shows its waiting files and its last scan, and the switch follows the state
// the program reports rather than the click.
TEST_F(PagesBrowserTest, TheHotFolderPanelSwitchesTheWatchAndListsEachFolder) {
  // The second folder has an empty queue and no last scan: it must show a count of 0 and no "Last
  // scan" line, so one such line is expected in total.
  script.answers["GetReportsQueue"] = Text(
      {{"/scans/1", {{"queue", {"/scans/1/a.xml", "/scans/1/b.svf"}}, {"job", "J7"}, {"number", 3},
                     {"sheet_score", {{"total", 88}, {"total_color", "success"}}}}},
       {"/scans/2", {{"queue", json::array()}}}});
  Open("#/jobs");
  EXPECT_EQ(Texts(".folder-name"), json::array({"/scans/1", "/scans/2"}));
  EXPECT_EQ(Texts(".folder-count"), json::array({"Files waiting: 2", "Files waiting: 0"}));
  EXPECT_EQ(Texts(".queue li"), json::array({"a.xml", "b.svf"}));
  EXPECT_EQ(Texts(".folder-last"), json::array({"Last scan: J7 / 3 88"}));
  EXPECT_EQ(Eval("document.getElementById('watch').checked"), false);

  // Changed before the click, because the page asks for the real state after it has called
  // StartWatch.
  script.answers["IsWatchActive"] = TJson(true);
  Eval("document.getElementById('watch').click()");
  EXPECT_EQ(LastArguments("StartWatch"), json::array({true}));
  EXPECT_EQ(Eval("document.getElementById('watch').checked"), true);

  // The watch did not start: the switch shows what is.
  script.answers["IsWatchActive"] = TJson(false);
  script.failing = {"StartWatch"};
  // The first click turns the switch off. The second asks for the watch again, which fails, and
  // the switch must fall back to off instead of staying where the click put it.
  Eval("document.getElementById('watch').click()");
  Eval("document.getElementById('watch').click()");
  EXPECT_EQ(Eval("document.getElementById('watch').checked"), false);
}

// Follows one job through the report: header, sheet list, the detail of one sheet, sheets that
// arrive later and the choice of a scoring sheet.
TEST_F(PagesBrowserTest, TheReportShowsTheJobItsSheetsOneSheetAndTheScoringChoice) {
  script.answers["GetCurrentJob"] = Text({{"index", {{"_id", "Job 1"}, {"press", "Press A"}, {"customer", "C"},
                                                     {"targetset", "TS"}, {"scoring_sheet", "Standard"},
                                                     {"current_scoring", 84}, {"current_scoring_color", "warn"}}},
                                          {"scoring", {{"color_codes", {68, 58, 0}}}},
                                          {"mDate", {{"1", "01.12.2026"}, {"2", "01.12.2026"}}},
                                          {"mTime", {{"1", "10:00"}, {"2", "10:05"}}}});
  // Sheet 2 is given before sheet 1, so the order of the rows below shows that the page sorts by
  // number. The second value in data is the score shown.
  script.answers["GetMeasurementsScoring"] =
      TJson::array({{{"key", 2}, {"value", {{"ts", "x"}}}, {"data", {1, 79.5}}},
                    {{"key", 1}, {"value", {{"ts", "x"}}}, {"data", {1, 88}}}});
  script.answers["GetAllSides"] = Text({{"1", "Front"}, {"2", "Back"}});
  script.answers["GetSheetScoring"] = Text({{"total", 79.5}, {"total_color", "warn"}});
  script.answers["GetScoring"] = Text({{"Standard", {{"_id", "scoring_std"}}}, {"Strict", {{"_id", "scoring_strict"}}}});
  script.answers["GetMakeReadyTime"] = TJson(12);
  script.answers["GetProductionTime"] = TJson(30);
  Open("#/report/home");

  EXPECT_EQ(Eval("document.querySelector('.job-title').textContent"), "Job 1");
  // The fourth entry is the text of both options of the choice run together. The sixth adds the
  // limits from color_codes: 68 for good and 58 for acceptable.
  EXPECT_EQ(Texts(".facts dd"), json::array({"C", "Press A", "TS", "StandardStrict", "Front 1, Back 1",
                                             "84(good from 68, acceptable from 58)", "12 min", "30 min"}));
  EXPECT_EQ(Texts("td.sheet-number"), json::array({"1", "2"}));
  EXPECT_EQ(Texts("td.sheet-side"), json::array({"Front", "Back"}));
  EXPECT_EQ(Texts("td.sheet-time"), json::array({"01.12.2026 10:00", "01.12.2026 10:05"}));
  EXPECT_EQ(Texts("td.sheet-score"), json::array({"88", "79.5"}));
  EXPECT_EQ(Eval("document.querySelectorAll('svg.bars rect').length"), 2);
  // The newest sheet is shown first.
  EXPECT_EQ(LastArguments("GetSheetReport"), json::array({2}));
  EXPECT_EQ(Eval("document.querySelector('.sheet-detail h3').textContent"), "Sheet 2");
  // The total comes from GetSheetScoring, which the script answers alike for each sheet; which
  // sheet is meant shows in the arguments.
  EXPECT_EQ(Eval("document.querySelector('.sheet-total').textContent"), "Sheet score: 79.5");

  // Row 0 is sheet 1, the older one, so the later checks can tell a kept choice from the default
  // of the newest sheet.
  Eval("document.querySelectorAll('tr.sheet')[0].click()");
  EXPECT_EQ(LastArguments("GetSheetReport"), json::array({1}));
  EXPECT_EQ(LastArguments("GetSheetScoring"), json::array({1, ""}));
  EXPECT_EQ(Texts("tr.sheet.chosen td.sheet-number"), json::array({"1"}));
  // A new score keeps the chosen sheet; a new sheet is shown when it arrives.
  Broadcast("report:updated");
  Settle();
  EXPECT_EQ(LastArguments("GetSheetReport"), json::array({1}));
  // Sheet 3 is new in the list, and this takes the choice away from sheet 1, which the unchanged
  // list before did not do.
  script.answers["GetMeasurementsScoring"] =
      TJson::array({{{"key", 2}, {"value", {{"ts", "x"}}}, {"data", {1, 79.5}}},
                    {{"key", 1}, {"value", {{"ts", "x"}}}, {"data", {1, 88}}},
                    {{"key", 3}, {"value", {{"ts", "x"}}}, {"data", {1, 90}}}});
  Broadcast("report:updated");
  Settle();
  EXPECT_EQ(Texts("tr.sheet.chosen td.sheet-number"), json::array({"3"}));

  EXPECT_EQ(Eval("document.querySelector('.report-head select').value"), "Standard");
  // Setting value from a script fires no change event, so the event is sent by hand as a user's
  // choice would.
  Eval("(function (s) { s.value = 'Strict'; s.dispatchEvent(new Event('change')); })"
       "(document.querySelector('.report-head select'))");
  // The choice lists names, but the native needs the document's id as well, taken from the
  // GetScoring answer.
  EXPECT_EQ(LastArguments("SetScoring"), json::array({"scoring_strict", "Strict"}));
}

// Names from scan files and the database (job, customer, ink) are shown as
// text in the header, the sheet and the production; an ink without target
// says so instead of showing zeros; a job without scoring sheet shows none.
TEST_F(PagesBrowserTest, TheReportShowsHostileNamesAsTextAndInksWithoutTargetAsSuch) {
  const std::string evil = "<img src=x onerror=host.QuitApp()>";
  const std::string ink = "<b onmouseover=host.QuitApp()>Pantone</b>";
  // Unit 1 has an ink target under its number; unit 2 has none, which is the case that must be
  // told apart from a target of zero.
  script.answers["GetCurrentJob"] = Text(
      {{"index", {{"_id", evil}, {"customer", "<script>host.QuitApp()</script>"}, {"press", "P"}}},
       {"unitsFront", {{{"number", 1}, {"color_name", "cyan"}}, {{"number", 2}, {"color_name", ink}}}},
       {"inktargets", {{"1", {{"lab_target", {55, -37, -50}}, {"deltae", {5, 6}},
                               {"density", {{"target", 1.45}, {"tolerance", {0.05, 0.1}}}}}}}},
       {"targetset", {{"delta_e_formula", "CIE DE2000"}}}});
  script.answers["GetMeasurementsScoring"] = TJson::array({{{"key", 1}, {"value", {{"ts", "x"}}}, {"data", {1, 50}}}});
  script.answers["GetAllSides"] = Text({{"1", "Front"}});
  // For unit 2 the program sends zeros for deltaE, tolerance and target. Shown as they are, they
  // would look like a perfect match.
  script.answers["GetSheetScoring"] = Text(
      {{"side", "Front"}, {"total", 50}, {"total_color", "error"},
       {"solids", {{"1", {{"ink", "cyan"}, {"deltaE", 1.24}, {"tolerance", {5, 6, 6}}, {"density", 1.4},
                          {"LAB", {{"L", 55.1}, {"a", -36.96}, {"b", -49.5}}}, {"score", 100}, {"score_color", "success"}}},
                   {"2", {{"ink", ink}, {"deltaE", 0}, {"tolerance", {0, 0, 0}}, {"density", 1.1},
                          {"LAB", {{"L", 40}, {"a", 10}, {"b", 5}}}, {"TargetLAB", {0, 0, 0}}}}}}});
  // The second number of a key is the unit. The mean is sum divided by count: 2.5 / 2 = 1.25,
  // shown as 1.3. The densities below give 2.9 / 2 = 1.45 and 2.2 / 2 = 1.10.
  script.answers["GetReportsDeltaE"] = Text(json::array(
      {{{"key", {1, 1}}, {"value", {{"sum", 2.5}, {"count", 2}, {"min", 1.0}, {"max", 1.5}}}},
       {{"key", {1, 2}}, {"value", {{"sum", 8.0}, {"count", 2}, {"min", 3.0}, {"max", 5.0}}}}}));
  script.answers["GetReportsDensityAvg"] = Text(json::array(
      {{{"key", {1, 1}}, {"value", {{"sum", 2.9}, {"count", 2}, {"min", 1.4}, {"max", 1.5}}}},
       {{"key", {1, 2}}, {"value", {{"sum", 2.2}, {"count", 2}, {"min", 1.1}, {"max", 1.1}}}}}));
  Open("#/report/home");

  EXPECT_EQ(Eval("document.querySelector('.job-title').textContent"), evil);
  EXPECT_EQ(Texts(".facts dd")[0], "<script>host.QuitApp()</script>");
  EXPECT_EQ(Eval("document.querySelector('.report-head select').value"), "");
  // The scoring-sheet choice (the print panel's choices follow it).
  EXPECT_EQ(Eval("Array.from(document.querySelector('.report-head select').options).map((o) => o.textContent)"),
            json::array({"none"}));
  const json rows = Eval("Array.from(document.querySelectorAll('table.solids tr.unit')).map(function (r) {"
                         " return Array.from(r.cells).map(function (c) { return c.textContent; }); })");
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  // Target and measured values show one decimal, so -36.96 becomes -37.0. The deltaE of 1.24 is
  // within 5 and gets a tick. The density difference is 1.40 - 1.45 = -0.05, just at its first
  // tolerance of 0.05, and gets one too.
  EXPECT_EQ(rows[0], json::array({"cyan", "55.0", "-37.0", "-50.0", "55.1", "-37.0", "-49.5", "1.2\u2713", "5.0",
                                  "1.45", "1.40", "-0.05\u2713", "100"}));
  // The measured values stay, while the columns that depend on a target say "no target" or are
  // empty, the score included.
  EXPECT_EQ(rows[1], json::array({ink, "no target", "", "", "40.0", "10.0", "5.0", "no target", "", "no target",
                                  "1.10", "", ""}));
  EXPECT_EQ(Eval("document.querySelector('table.solids th:nth-child(8)').textContent"), "\u0394E (CIE DE2000)");

  Click("button.production-tab");
  const json inks = Eval("Array.from(document.querySelectorAll('table.production-inks tr.ink-row')).map(function (r) {"
                         " return Array.from(r.cells).map(function (c) { return c.textContent; }); })");
  ASSERT_EQ(inks.size(), 2u) << inks.dump();
  // The mean L*a*b* columns stay empty: the program has no print values here.
  EXPECT_EQ(inks[0], json::array({"cyan", "1.0", "1.3\u2713", "1.5", "5.0", "1.40", "1.45", "1.50", "1.45", "", "", ""}));
  // Density figures need no target and are shown; the deltaE figures from the script, 3.0 to 5.0,
  // are withheld.
  EXPECT_EQ(inks[1], json::array({ink, "no target", "", "", "", "1.10", "1.10", "1.10", "no target", "", "", ""}));
  EXPECT_EQ(Eval("document.querySelectorAll('img').length"), 0);
  EXPECT_EQ(Eval("document.querySelectorAll('#pages b').length"), 0);
}

// Opening a job empties the report at once with a busy sign; a load that
// fails leaves it empty with the reason.
TEST_F(PagesBrowserTest, OpeningAJobEmptiesTheReportUntilItsDataIsInOrItFails) {
  script.answers["GetCurrentJob"] = Text({{"index", {{"_id", "Old job"}}}});
  script.answers["GetMeasurementsScoring"] = TJson::array({{{"key", 1}, {"value", {{"ts", "x"}}}, {"data", {1, 70}}}});
  Open("#/report/home");
  EXPECT_EQ(Texts("td.sheet-number"), json::array({"1"}));

  // Calls the report directly, as if a job had just been chosen, while the script still answers
  // with the old one.
  Eval("(vel.report.opening('New job'), 0)");
  EXPECT_EQ(Eval("document.querySelector('.report-layout').hidden"), true);
  EXPECT_EQ(Eval("document.querySelector('.report-busy').hidden"), false);
  EXPECT_EQ(Eval("document.querySelector('.job-title').textContent"), "New job");
  // The program still holds the old job: nothing of it comes back.
  Broadcast("report:updated");
  Settle();
  EXPECT_EQ(Eval("document.querySelector('.report-layout').hidden"), true);

  // The new job names sheet 4 on its front, but there are no measurements yet. The page has to see
  // this gap and stay busy, rather than show a job without sheets.
  script.answers["GetCurrentJob"] = Text({{"index", {{"_id", "New job"}}}, {"numbersFront", {4}}});
  script.answers["GetMeasurementsScoring"] = TJson::array();
  Broadcast("loaded:currentjob");
  Settle();
  EXPECT_EQ(Eval("document.querySelector('.report-busy').hidden"), false) << "the sheets are still on their way";
  script.answers["GetMeasurementsScoring"] = TJson::array({{{"key", 4}, {"value", {{"ts", "x"}}}, {"data", {1, 90}}}});
  Broadcast("report:updated");
  Settle();
  // The busy sign goes once the measurements hold the sheet that the job announced.
  EXPECT_EQ(Eval("document.querySelector('.report-busy').hidden"), true);
  EXPECT_EQ(Texts("td.sheet-number"), json::array({"4"}));

  // A job that cannot be loaded.
  Eval("(vel.report.opening('Broken job'), 0)");
  // An error with this title during an opening ends the waiting. Its message is put behind the
  // report's own words in the empty page.
  Eval("host.RaiseError('Error on job load', 'job database missing')");
  EXPECT_TRUE(Until("!document.querySelector('.report-empty').hidden"));
  EXPECT_EQ(Eval("document.querySelector('.report-empty').textContent"),
            "The job could not be opened: job database missing");
  // Neither the busy sign nor the layout of the job opened before may remain beside the reason.
  EXPECT_EQ(Eval("document.querySelector('.report-busy').hidden"), true);
  EXPECT_EQ(Eval("document.querySelector('.report-layout').hidden"), true);
}

}  // namespace
}  // namespace vel::test
