// The report printing task mailing its result to a real local SMTP server,
// and how it picks the recipients.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <glib.h>

#include "common/KnownFolders.h"
#include "common/MailSender.h"
#include "common/Settings.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelPrintJobPDF.h"
#include "tests/common/SmtpTestServer.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Prints one-page reports and mails them to a test SMTP server, then compares the task's messages
// with the mails that arrived. SetUp turns the data folder and the mail certificates to test
// files. Config puts the mail password into the global settings and returns the other values,
// which Start hands to the task as text. Messages collect in a vector of the test while the loop
// runs its pending work, so PrintAndMail waits for the task first and runs the loop after. The
// last test needs none of this and calls the recipient choice directly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The decoded length goes into the string's constructor, since a PDF may hold zero bytes that
// would end a plain C string early. GLib allocates the buffer, so it must be released with g_free.
std::string Decode64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string result(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return result;
}

class PrintMailTest : public PrintWorldFixture {
 protected:
  void SetUp() override {
    PrintWorldFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    // The client has to accept the test server's own certificate for the encrypted connection;
    // TearDown clears the path again.
    TMailSettings::SetCaFile(TestCertificate::Shared().Cert());
    // The value is copied into a string before setenv, which may make the pointer from getenv
    // invalid.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    // Must follow the change of XDG_DATA_HOME, so that the report page lands in the temporary
    // folder and not in the user's data.
    fs::create_directories(TKnownFolders::AppData() + "ui");
    fs::copy_file(kFixtureUi + "/print.html", TKnownFolders::AppData() + "ui/print.html");
  }
  void TearDown() override {
    TSettings::Set(savedSettings);
    TTaskSettings::SetBodyPauses(true);
    TMailSettings::SetCaFile("");
    // An unset and an empty variable both come back as unset; the XDG rules treat the two alike.
    if (oldDataHome.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    PrintWorldFixture::TearDown();
  }

  // The mail settings of the configuration; the password is the
  // installation's (a password the document still carries is not used).
  static TJson Config(int port, const std::string& password) {
    // Changes the settings of the whole process, so Config has to run before the task starts. The
    // document carries a different password on purpose: a login with that one would be refused.
    SystemSettings settings = *TSettings::Get();
    settings.mailPassword = password;
    TSettings::Set(settings);
    return {{"smtp_host", "127.0.0.1"},
            {"smtp_port", port},
            {"smtp_use_authentication", true},
            {"smtp_user", "mailer"},
            {"smtp_password", "a password left in the document"},
            {"smtp_from", "report@press.example"},
            {"email_recipients", TJson::parse(R"([{"name": "Press room", "email": "press@press.example"}])")}};
  }

  // Starts printing a one-page report of a new job, to be mailed to "Press
  // room"; the task's messages go to messages.
  std::shared_ptr<TTaskControl> Start(const std::string& jobName, const TJson& config, std::vector<TJson>& messages) {
    const std::string db = NewJob(jobName, 1);
    auto task = TTaskControl::Create(std::make_shared<TParallelPrintJobPDF>(), "print", loop);
    const TTaskParams params = {{"AppName", "velmora-report"}, {"DBName", db},       {"Width", 1050},
                                {"Height", 1485},              {"JobName", jobName}, {"Config", config.dump()},
                                {"Template", ""},              {"Report", "Print report"}, {"Number", 0},
                                {"HostIP", ""},                {"Email", true},      {"EmailTo", "Press room"}};
    for (const auto& [name, value] : params) task->SetParameter(name, value);
    // Registered before Run so that no early message is missed. The handler keeps a reference, so
    // the vector must live for as long as messages can be delivered.
    task->OnMessage([&messages](TTaskControl&, const TTaskMessage& msg) { messages.push_back(TJson::parse(msg.Data)); });
    task->Run();
    return task;
  }

  std::vector<TJson> PrintAndMail(const std::string& jobName, const TJson& config) {
    std::vector<TJson> messages;
    auto task = Start(jobName, config, messages);
    EXPECT_TRUE(task->WaitFor(std::chrono::minutes(5)));
    loop->RunPending();
    return messages;
  }

  // Looks through all messages, not just the last, because a "done" followed by an error would
  // also be wrong.
  static bool AnyDone(const std::vector<TJson>& messages) {
    for (const TJson& m : messages)
      if (m.value("status", "") == "done") return true;
    return false;
  }

  TempFolder dataHome;
  std::string oldDataHome;
  // Copied when the fixture is constructed, before Config can change the password, and put back in
  // TearDown.
  SystemSettings savedSettings = *TSettings::Get();
  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
};

TEST_F(PrintMailTest, MailsTheMergedReportBeforeDone) {
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  // The job name comes from a scan file: a line break must not start a
  // header of its own.
  const std::string jobName = "Job \xC3\xBC\r\nBcc: eve@evil.example";
  const auto messages = PrintAndMail(jobName, Config(server.Port(), "s3cret pass"));
  const TJson last = LastMessage(messages);
  EXPECT_EQ(last.value("status", ""), "done");
  EXPECT_FALSE(last.value("error", true));
  const auto mails = server.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["envelopeFrom"], "report@press.example");
  // The address after "Bcc:" in the job name must not appear here: only the configured recipient
  // gets the mail.
  EXPECT_EQ(mails[0]["envelopeTo"], TJson::parse(R"(["press@press.example"])"));
  // The line break is dropped and the rest stays as plain subject text. The literal is split
  // because B and c are hexadecimal digits and would otherwise be read as part of the \xBC escape.
  EXPECT_EQ(mails[0]["subject"], "QDReport: Job \xC3\xBC" "Bcc: eve@evil.example");
  EXPECT_EQ(mails[0]["subjectLines"], 1);
  EXPECT_EQ(mails[0]["secure"], true);
  ASSERT_EQ(mails[0]["attachments"].size(), 1u);
  EXPECT_EQ(mails[0]["attachments"][0]["filename"], "report.pdf");
  // Compared inside EXPECT_TRUE, so that a difference does not print two whole PDF files.
  EXPECT_TRUE(Decode64(mails[0]["attachments"][0]["content"]) == ReadFile(last.value("pdf", "")))
      << "the attachment differs from merged.pdf";
}

TEST_F(PrintMailTest, AFailedMailEndsInAnErrorAndNeverInDone) {
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  const auto messages = PrintAndMail("Job Alpha", Config(server.Port(), "wrong password"));
  const TJson last = LastMessage(messages);
  EXPECT_TRUE(last.value("error", false));
  EXPECT_THAT(last.value("status", ""), ::testing::StartsWith("Error sending with smtp: "));
  // The status is shown to the user, so it must not repeat the password that was tried.
  EXPECT_THAT(last.value("status", ""), ::testing::Not(HasSubstr("wrong password")));
  // The server's own refusal tells the user why.
  EXPECT_THAT(last.value("status", ""), HasSubstr("the server answered: 535"));
  EXPECT_FALSE(AnyDone(messages));
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(PrintMailTest, WithoutAValidRecipientNothingIsSent) {
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  TJson config = Config(server.Port(), "s3cret pass");
  // The task still asks for "Press room", which this list lacks. The one other entry must not be
  // used in its place.
  config["email_recipients"] = TJson::parse(R"([{"name": "Office", "email": "office@press.example"}])");
  const auto messages = PrintAndMail("Job Alpha", config);
  EXPECT_EQ(LastMessage(messages).value("status", ""), "Error sending with smtp: no recipient");
  EXPECT_FALSE(AnyDone(messages));
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(PrintMailTest, TerminatingTheTaskAbortsAMailOnItsWay) {
  // The server takes the message and never answers: without the abort the
  // send would wait until its own two-minute limit.
  SmtpTestServer server("plain", "", "", true);
  TJson config = Config(server.Port(), "");
  config["smtp_use_authentication"] = false;
  std::vector<TJson> messages;
  auto task = Start("Job Alpha", config, messages);
  // The deadline ends the loop if the mail never reaches the server; the ASSERT below then reports
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (server.Held().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(server.Held().size(), 1u);
  // Sixty seconds is less than the send's own two-minute limit, so a task that merely waited for
  // that limit would fail here.
  EXPECT_TRUE(task->Terminate(std::chrono::seconds(60)));
  loop->RunPending();
  EXPECT_FALSE(AnyDone(messages));
}

TEST(PrintMailRecipientsTest, PicksTheAddressesOfEmailTo) {
  // "Press room" stands twice to show which entry counts, and the last three entries are malformed
  // in different ways: a line break in the address, a number as address, and no object at all.
  const TJson recipients = TJson::parse(R"([
    {"name": "Press room", "email": "old@press.example"},
    {"name": "Office", "email": "office@press.example"},
    {"name": "Press room", "email": "anna@press.example; ben@press.example"},
    {"name": "Broken", "email": "anna@press.example\r\nBcc: eve@evil.example"},
    {"name": "Not text", "email": 5},
    "not an entry"
  ])");
  struct Case {
    std::string emailTo;
    bool force;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Press room", false, {"anna@press.example", "ben@press.example"}},
      {"Office", false, {"office@press.example"}},
      {"anna@x.example, ben@y.example", true, {"anna@x.example", "ben@y.example"}},
      {"Press room", true, {}},
      {"Nobody", false, {}},
      {"office@press.example", false, {}},
      {"Broken", false, {}},
      {"Not text", false, {}},
      {"anna@x.example\r\nBcc: eve@evil.example", true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TParallelPrintJobPDF::MailRecipients(recipients, c.emailTo, c.force), c.expected)
        << c.emailTo << (c.force ? " (forced)" : "");
}

}  // namespace
}  // namespace vel::test
