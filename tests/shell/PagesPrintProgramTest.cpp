// Printing, mailing and the plate-maker export as a user meets them: the
// whole program with its window and pages on a virtual display, a database
// server of its own, jobs made from sample scans by the hot folder, the real
// page renderer, the local SMTP test server with STARTTLS, a real IPP test
// printer on the test's private bus, and the export schedule run by the
// program's own timer against a clock the test moves.
#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/DateTime.h"
#include "common/KnownFolders.h"
#include "common/MailSender.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "tasks/ParallelSendTestMail.h"
#include "tests/common/SmtpTestServer.h"
#include "tests/shell/Pages2ProgramFixture.h"
#include "tests/shell/TestPrinter.h"
#include "tests/tasks/JobWorld.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Decode64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string result(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return result;
}

class PagesPrintProgramTest : public Pages2ProgramFixture {
 protected:
  void SetUp() override {
    Pages2ProgramFixture::SetUp();
    TMailSettings::SetCaFile(TestCertificate::Shared().Cert());
    Put("velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}});
    for (TJson doc : {TJson{{"_id", "am1"}, {"type", "automatch"}, {"name", "Sheetfed"}, {"press", "press_4"},
                            {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"}},
                      TJson{{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
                            {"ink_keys", {{"count", 24}}}},
                      TJson{{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
                            {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}},
                      InkTarget("black", {16, 0, 0}, 1.8), InkTarget("cyan", {55, -37, -50}, 1.45),
                      InkTarget("magenta", {48, 74, -3}, 1.4), InkTarget("yellow", {89, -5, 93}, 1.05),
                      InkTarget("paper", {95, 0, -2}, 0.07),
                      TJson{{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}}})
      Put("velmora-central", doc);
  }
  void TearDown() override {
    TClock::SetSource({});
    TMailSettings::SetCaFile("");
    TParallelSendTestMail::SetTimeLimit(30s);
    TReportServer::SetCtpScheduleInterval(60s);
    Pages2ProgramFixture::TearDown();
  }

  // The report configuration: source folder 1 watched from start-up, and
  // more members.
  void Configure(TJson more) {
    TJson config = {{"_id", "config-report"}, {"folder_source_1", source}, {"automatch_source_1", "am1"},
                    {"startup_watch", true}};
    for (auto& [key, value] : more.items()) config[key] = value;
    Put("velmora-central", config);
  }

  // A scan of the job's sheet copied into the source folder, written a
  // while ago so that the poll takes it as complete.
  void CopyScan(const std::string& job, int sheet) {
    std::string text = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + job);
    text = Replace(text, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(sheet));
    // Scanned a minute ago: the job falls into the plate-maker export's
    // window of the last day.
    const auto past = std::chrono::system_clock::now() - 1min;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count();
    const std::time_t when = s;
    std::tm local{};
    ::localtime_r(&when, &local);
    char date[16];
    std::strftime(date, sizeof date, "%m/%d/%Y", &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char clock[24];
    std::snprintf(clock, sizeof clock, "%d:%02d:%02d %s", hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    text = Replace(text, "ScanDate:\t05/21/2024", std::string("ScanDate:\t") + date);
    text = Replace(text, "ScanTime:\t2:07:32 PM", std::string("ScanTime:\t") + clock);
    const std::string temporary = home / "scan.tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    const timespec times[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    fs::create_directories(source);
    fs::rename(temporary, source + "/" + job + " " + std::to_string(sheet) + ".svf");
  }

  // The job of `sheets` scanned sheets, open on the report page.
  void OpenScannedJob(const std::string& job, int sheets) {
    for (int sheet = 1; sheet <= sheets; ++sheet) {
      Eval("(seen = [], 0)");
      CopyScan(job, sheet);
      ASSERT_TRUE(Until(sheet == 1 ? "seen.indexOf('created:job') >= 0" : "seen.indexOf('report:updated') >= 0",
                        120s))
          << Eval("seen").dump() << Errors();
      if (sheet == 1) {
        Go("#/jobs");
        ASSERT_TRUE(Until(Shows("td.job-name", job)));
        Eval("Array.from(document.querySelectorAll('tr.job')).find(function (r) {"
             " return r.querySelector('td.job-name').textContent === " + json(job).dump() +
             "; }).querySelector('button.open').click()");
        ASSERT_TRUE(Until("location.hash === '#/report/home' && "
                          "document.querySelector('.job-title').textContent === " + json(job).dump()));
      }
    }
    ASSERT_TRUE(Until("document.querySelectorAll('td.sheet-number').length === " + std::to_string(sheets)))
        << Errors();
  }

  // The print panel in the report page's place for it; what its state line
  // shows is noted in printStates.
  void ShowPrintPanel() {
    Eval("(function () { var place = document.createElement('div'); place.id = 'report-actions';"
         " vel.router.current().root.prepend(place); return 0; })()");
    ASSERT_TRUE(Until("!!document.querySelector('#report-actions .report-print')"));
    Eval("(window.printStates = [], new MutationObserver(function () {"
         " printStates.push(document.querySelector('.print-state').textContent); })"
         ".observe(document.querySelector('.print-state'), {childList: true, characterData: true, subtree: true}), 0)");
  }

  std::vector<std::string> PdfsIn(const std::string& folder) {
    std::vector<std::string> pdfs;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    return pdfs;
  }

  TJson JobIndex(const std::string& job) { return client->GetDocument("velmora-jobs-report", job); }

  std::string source = home / "scans/press 1";
  TempFolder output;
};

TEST_F(PagesPrintProgramTest, PrintsATwoSheetJobToPdfAndMailsItOnceTheMailSettingsWork) {
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  Configure({{"pdf_output_path", output.Path()},
             {"after_pdf", "explore"},
             {"template_production_report", "<job>_<production_report>"},
             {"email_recipients", TJson::parse(R"([{"name": "Press room", "email": "press@press.example"}])")}});
  const int rc = RunProgram([&] {
    OpenScannedJob("Print job", 2);
    ShowPrintPanel();

    // Save as PDF: progress, then done; the file is where the settings say.
    Eval("(seen = [], 0)");
    Click(".print-start");
    ASSERT_TRUE(Until("seen.indexOf('print:done') >= 0", 300s)) << Eval("seen").dump() << Errors();
    ASSERT_TRUE(Until("document.querySelector('.print-state').textContent.indexOf('Done') === 0"));
    EXPECT_THAT(Eval("document.querySelector('.print-state').textContent").get<std::string>(),
                HasSubstr(output.Path()));
    EXPECT_TRUE(Eval("seen.some(function (id) { return /^printprogress:\\d+$/.test(id); })") == true)
        << Eval("seen").dump();
    EXPECT_TRUE(Eval("printStates.some(function (t) { return /^Printing \\d+%$/.test(t); })") == true)
        << Eval("printStates").dump();
    const auto pdfs = PdfsIn(output.Path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(fs::path(pdfs[0]).filename().string(), "Print job_Production report.pdf");
    const std::string text = PdfText(pdfs[0]);
    const TJson index = JobIndex("Print job");
    const std::string db = index.value("db_name", "");
    EXPECT_THAT(text, HasSubstr("Print job"));
    // The job's score as the report heading gives it.
    const TJson total = client->GetDocument(db, "report").value("total", TJson());
    const TJson score = total.is_object() ? total.value("score", TJson()) : total;
    ASSERT_TRUE(score.is_number()) << total;
    EXPECT_THAT(text, HasSubstr("score " + std::to_string(std::lround(score.get<double>()))));
    for (const char* sheet : {"1", "2"})
      EXPECT_TRUE(std::regex_search(text, std::regex(std::string("(^|\\n)\\s*") + sheet + "\\s+(Front|Back)")))
          << "sheet " << sheet << "\n" << text;
    const TJson inks = client->GetDocument(db, "report").value("inkAverage", TJson::object());
    ASSERT_FALSE(inks.empty());
    for (const auto& [ink, values] : inks.items()) EXPECT_THAT(text, HasSubstr(ink));

    // The mail settings: a wrong password is refused by the server, which
    // the page shows, and nothing is stored.
    Go("#/settings");
    Type(".smtp-host", "127.0.0.1");
    Type(".smtp-port", std::to_string(server.Port()));
    Eval("(function (b) { if (!b.checked) b.click(); return 0; })(document.querySelector('.smtp-login'))");
    Type(".smtp-user", "mailer");
    Type(".smtp-from", "report@press.example");
    Type(".smtp-test-to", "press@press.example");
    Click(".save-mail");
    ASSERT_TRUE(Until("!document.querySelector('.mail-settings .saved').hidden")) << Errors();
    Type(".smtp-password", "wrong pass");
    Eval("(setTimeout(function () { document.querySelector('.send-test-mail').click(); }, 0), 0)");
    ASSERT_TRUE(Until("document.querySelector('.mail-answer').className.indexOf('problem') >= 0", 120s)) << Errors();
    const std::string refusal = Eval("document.querySelector('.mail-answer').textContent");
    EXPECT_THAT(refusal, HasSubstr("535"));
    EXPECT_THAT(refusal, HasSubstr("The password was not stored."));
    EXPECT_THAT(refusal, ::testing::Not(HasSubstr("wrong pass")));
    EXPECT_THAT(ReadFile(home / "settings.json"), ::testing::Not(HasSubstr("mail_password")));
    EXPECT_TRUE(server.Messages().empty());

    // The right one: accepted, and kept in the settings file only.
    Type(".smtp-password", "s3cret pass");
    Eval("(setTimeout(function () { document.querySelector('.send-test-mail').click(); }, 0), 0)");
    ASSERT_TRUE(Until("document.querySelector('.mail-answer').className.indexOf('notice') >= 0", 120s))
        << Eval("document.querySelector('.mail-answer').textContent").dump();
    EXPECT_THAT(Eval("document.querySelector('.mail-answer').textContent").get<std::string>(), HasSubstr("250"));
    EXPECT_EQ(Eval("document.querySelector('.smtp-password').value"), "");
    EXPECT_EQ(TJson::parse(ReadFile(home / "settings.json")).value("mail_password", ""), "s3cret pass");
    EXPECT_EQ(fs::status(home / "settings.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const TJson stored = client->GetDocument("velmora-central", "config-report");
    EXPECT_EQ(stored.value("smtp_password", ""), "");
    EXPECT_EQ(stored.dump().find("s3cret"), std::string::npos);
    EXPECT_EQ(Eval("JSON.stringify(JSON.parse(host.GetConfigDoc())).indexOf('s3cret')"), -1);
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0]["subject"], "QDReport: test mail");

    // Mail the report to the named recipients: it arrives with the PDF.
    Go("#/report/home");
    ASSERT_TRUE(Until("!!document.querySelector('#report-actions .report-print') && "
                      "document.querySelector('.print-recipient').value === 'Press room'"));
    Eval("(seen = [], 0)");
    Click(".print-mail");
    ASSERT_TRUE(Until("seen.indexOf('print:done') >= 0", 300s)) << Eval("seen").dump() << Errors();
    EXPECT_THAT(Eval("document.querySelector('.print-state').textContent").get<std::string>(),
                HasSubstr("mailed to Press room"));
    const auto mails = server.Messages();
    ASSERT_EQ(mails.size(), 2u);
    const TJson& mail = mails[1]["subject"] == "QDReport: test mail" ? mails[0] : mails[1];
    EXPECT_EQ(mail["subject"], "QDReport: Print job");
    EXPECT_EQ(mail["envelopeTo"], TJson::parse(R"(["press@press.example"])"));
    EXPECT_EQ(mail["secure"], true);
    ASSERT_EQ(mail["attachments"].size(), 1u);
    EXPECT_EQ(mail["attachments"][0]["filename"], "report.pdf");
    EXPECT_EQ(Decode64(mail["attachments"][0]["content"]).rfind("%PDF", 0), 0u);
    // Nothing of the runs is left in the print folder.
    EXPECT_TRUE(PdfsIn(TKnownFolders::AppData() + "printout").empty());
  });
  EXPECT_EQ(rc, 0);
}

// The test mail runs while the page stays usable, and ends within its time
// limit also when the server never answers; a stored password is used until
// the user removes it, and never shows on the page nor in the log.
TEST_F(PagesPrintProgramTest, TheTestMailLeavesThePageFreeAndAStoredPasswordCanBeRemoved) {
  SmtpTestServer silent("silent");
  SmtpTestServer server("starttls", "mailer", "Kx7 secret");
  TParallelSendTestMail::SetTimeLimit(3s);
  // A password the program stored earlier.
  TJson file = TJson::parse(ReadFile(home / "settings.json"));
  file["mail_password"] = "Kx7 secret";
  home.Write("settings.json", file.dump());
  SystemSettings settings = *TSettings::Get();
  settings.mailPassword = "Kx7 secret";
  TSettings::Set(settings);
  Configure({{"smtp_host", "127.0.0.1"}, {"smtp_port", silent.Port()}, {"smtp_use_authentication", true},
             {"smtp_user", "mailer"}, {"smtp_from", "report@press.example"}});
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::default_logger()->sinks().push_back(sink);
  const int rc = RunProgram([&] {
    Go("#/settings");
    ASSERT_TRUE(Until("document.querySelector('.smtp-port').value === " + json(std::to_string(silent.Port())).dump()));
    EXPECT_EQ(Eval("document.querySelector('.smtp-password-state').textContent"),
              "A password is stored on this computer.");
    EXPECT_TRUE(Eval("document.querySelector('.remove-smtp-password').hidden") == false);
    EXPECT_EQ(Eval("document.querySelector('.smtp-password').value"), "");

    // A server that never answers: the click comes back at once, the page
    // says the mail is on its way, and the reason comes within the limit.
    Type(".smtp-test-to", "press@press.example");
    Eval("(seen = [], 0)");
    Click(".send-test-mail");
    EXPECT_EQ(Eval("document.querySelector('.mail-answer').textContent"), "Sending the test mail\u2026");
    EXPECT_TRUE(Eval("document.querySelector('.send-test-mail').disabled") == true);
    EXPECT_TRUE(Eval("seen.indexOf('testmail:done') < 0") == true);
    ASSERT_TRUE(Until("seen.indexOf('testmail:done') >= 0", 60s)) << Errors();
    EXPECT_THAT(Eval("document.querySelector('.mail-answer.problem').textContent").get<std::string>(),
                HasSubstr("the mail server did not answer within 3 s"));
    EXPECT_TRUE(Eval("document.querySelector('.send-test-mail').disabled") == false);
    EXPECT_EQ(silent.Connections().size(), 1u);

    // The stored password logs in to the real server.
    Type(".smtp-port", std::to_string(server.Port()));
    Eval("(seen = [], 0)");
    Click(".send-test-mail");
    ASSERT_TRUE(Until("seen.indexOf('testmail:done') >= 0", 60s)) << Errors();
    EXPECT_THAT(Eval("document.querySelector('.mail-answer.notice').textContent").get<std::string>(),
                HasSubstr("250"));
    ASSERT_EQ(server.Messages().size(), 1u);

    // Removed: gone from the file (its other members stay) and from the
    // settings in force, so the server now refuses the log-in.
    Click(".remove-smtp-password");
    EXPECT_EQ(Eval("document.querySelector('.smtp-password-state').textContent"), "No password is stored.");
    EXPECT_TRUE(Eval("document.querySelector('.remove-smtp-password').hidden") == true);
    const TJson after = TJson::parse(ReadFile(home / "settings.json"));
    EXPECT_FALSE(after.contains("mail_password")) << after;
    EXPECT_EQ(after.value("database_url", ""), file.value("database_url", ""));
    EXPECT_EQ(fs::status(home / "settings.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TSettings::Get()->mailPassword, "");
    Eval("(seen = [], 0)");
    Click(".send-test-mail");
    ASSERT_TRUE(Until("seen.indexOf('testmail:done') >= 0", 60s)) << Errors();
    EXPECT_THAT(Eval("document.querySelector('.mail-answer.problem').textContent").get<std::string>(),
                HasSubstr("the server answered: 535"));
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(Eval("document.documentElement.outerHTML.indexOf('Kx7 secret')"), -1);
    EXPECT_EQ(Eval("host.GetMailState().indexOf('Kx7 secret')"), -1);
    EXPECT_EQ(Errors(), "[]");
  });
  auto& sinks = spdlog::default_logger()->sinks();
  sinks.erase(std::find(sinks.begin(), sinks.end(), sink));
  EXPECT_EQ(rc, 0);
  EXPECT_THAT(log.str(), HasSubstr("The stored mail password was removed"));
  EXPECT_EQ(log.str().find("Kx7 secret"), std::string::npos);
}

// Printing needs the test's private bus for the test printer.
class PagesPrinterProgramTest : public PagesPrintProgramTest {
 protected:
  TAvahiStandIn avahi;
};

TEST_F(PagesPrinterProgramTest, PrintingFromThePanelReachesThePrinter) {
  TTestPrinter printer;
  Configure({{"pdf_output_path", output.Path()}, {"after_pdf", "print"}, {"pdf_printer", printer.Uri()}});
  const int rc = RunProgram([&] {
    OpenScannedJob("Printer job", 1);
    ShowPrintPanel();
    EXPECT_EQ(Eval("document.querySelector('.print-start').textContent"), "Print");
    Eval("(seen = [], 0)");
    Click(".print-start");
    ASSERT_TRUE(Until("seen.indexOf('print:done') >= 0", 300s)) << Eval("seen").dump() << Errors();
    ASSERT_TRUE(RunLoopUntil([&] { return printer.Jobs().size() == 1; }, 60s));
    EXPECT_EQ(printer.Jobs()[0].document.rfind("%PDF", 0), 0u);
    EXPECT_THAT(Eval("document.querySelector('.print-state').textContent").get<std::string>(),
                HasSubstr("printed on"));
    EXPECT_EQ(Errors(), "[]");
  });
  EXPECT_EQ(rc, 0);
}

// A clock the test moves forward while the program runs.
class ShiftedClock {
 public:
  ShiftedClock() {
    TClock::SetSource([this] { return std::chrono::system_clock::now() + shift_.load(); });
  }
  ~ShiftedClock() { TClock::SetSource({}); }
  void Advance(std::chrono::seconds by) { shift_ = shift_.load() + by; }

 private:
  std::atomic<std::chrono::seconds> shift_{0s};
};

TEST_F(PagesPrintProgramTest, TheScheduleExportsOnceWhenDueAndTheManualExportWritesTheSame) {
  ShiftedClock clock;
  TReportServer::SetCtpScheduleInterval(1s);
  Configure(TJson::object());
  const int rc = RunProgram([&] {
    OpenScannedJob("CTP job", 1);
    const TJson index = JobIndex("CTP job");
    const std::string press = index.value("press", ""), targetset = index.value("targetset", "");
    ASSERT_FALSE(press.empty());
    // The last export of this press and target set was a day ago less a
    // minute: with a window of one day, the entry is due in a minute.
    Put("velmora-ctp-export", {{"_id", "earlier-export"}, {"type", "log"}, {"press", press}, {"targetset", targetset},
                               {"timestamp", TStr::GetISODate(Now() - 1.0 + 60.0 / 86400, false)},
                               {"jobs", TJson::array()}, {"all_jobs", TJson::array()}});

    // The schedule entry, made on the page.
    Go("#/ctp");
    Click(".ctp-add");
    Type(".ctp-entry .ctp-press", press);
    Type(".ctp-entry .ctp-targetset", targetset);
    Type(".ctp-entry .ctp-every", "1");
    Type(".ctp-entry .ctp-every_what", "days");
    Type(".ctp-entry .ctp-deltaE", "100");
    Type(".ctp-entry .ctp-density", "100");
    Eval("(seen = [], 0)");
    Click(".ctp-save");
    ASSERT_TRUE(Until("!document.querySelector('.ctp-save ~ .saved').hidden")) << Errors();
    const TJson saved = client->GetDocument("velmora-central", "config-report")["schedule_vozev"];
    ASSERT_EQ(saved.size(), 1u) << saved;
    EXPECT_EQ(saved[0]["press"], press);

    // Not due yet: several checks pass without an export.
    RunLoopFor(4s);
    EXPECT_TRUE(Eval("seen.indexOf('ctpauto:1') < 0") == true) << Eval("seen").dump();
    EXPECT_EQ(Texts("tr.ctp-log").size(), 1u);

    // A minute later it is due: exported once, and the page lists it.
    clock.Advance(2min);
    ASSERT_TRUE(Until("seen.indexOf('ctpauto:2') >= 0", 120s)) << Eval("seen").dump() << Errors();
    ASSERT_TRUE(Until("document.querySelectorAll('tr.ctp-log').length === 2"));
    EXPECT_EQ(Eval("document.querySelector('tr.ctp-log .ctp-log-jobs').textContent"), "1 / 1");
    EXPECT_THAT(Eval("document.querySelector('.ctp-status').textContent").get<std::string>(),
                HasSubstr("jobs were exported"));
    RunLoopFor(4s);
    EXPECT_EQ(Eval("seen.filter(function (id) { return id === 'ctpauto:1'; }).length"), 1) << Eval("seen").dump();
    const std::string exportId = press + "-" + targetset;
    const TJson scheduled = client->GetDocument("velmora-ctp-export", exportId);
    ASSERT_FALSE(scheduled.value("inks", TJson::array()).empty()) << scheduled;

    // The same job exported by hand: the same values.
    Eval("(seen = [], 0)");
    Eval("Array.from(document.querySelectorAll('tr.ctp-job')).find(function (r) {"
         " return r.querySelector('.ctp-job-name').textContent === 'CTP job'; }).querySelector('input').click()");
    Click(".ctp-export");
    ASSERT_TRUE(Until("seen.indexOf('ctp:exported') >= 0", 120s)) << Eval("seen").dump() << Errors();
    ASSERT_TRUE(Until("document.querySelectorAll('tr.ctp-log').length === 3"));
    const TJson manual = client->GetDocument("velmora-ctp-export", exportId);
    EXPECT_NE(manual["_rev"], scheduled["_rev"]);
    for (const char* key : {"press_name", "machine_type", "targetset_name", "method", "screening", "inks"})
      EXPECT_EQ(manual[key], scheduled[key]) << key;
    EXPECT_EQ(Errors(), "[]");
  });
  EXPECT_EQ(rc, 0);
}


}  // namespace
}  // namespace vel::test
