// Sending mail to a real local SMTP server (tools/smtpserver) over plain
// SMTP, STARTTLS and implicit TLS.
#include "common/MailSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include "common/Str.h"
#include "tests/common/SmtpTestServer.h"
#include "tests/common/TempFolder.h"

namespace vel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The decoded bytes may contain zeros, so the string is built from the reported size and not up to
// a terminator. GLib hands over the buffer, which must be released with g_free after the copy.
std::string Decode64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string result(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return result;
}

class MailSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every byte value, so a damaged transfer encoding shows.
    std::string bytes = "%PDF-1.4\n";
    // Appends 1024 bytes, each value from 0 to 255 four times, after the short PDF header.
    for (int i = 0; i < 256 * 4; ++i) bytes += static_cast<char>(i % 256);
    pdfBytes = bytes;
    pdf = folder.Write("merged.pdf", bytes);
  }
  // The CA file and the implicit TLS port are static settings that outlive a test. Without this
  // reset, the test that expects an untrusted certificate could pass or fail depending on which
  // test ran before it.
  void TearDown() override {
    TMailSettings::SetCaFile("");
    TMailSettings::SetImplicitTlsPort(465);
  }

  // ExpectDelivered compares against these same addresses, file name and default subject, so a
  // change here has to be made there too.
  TMailMessage Message(const std::string& subject = "QDReport: Job Alpha") const {
    return TMailMessage{"report@press.example", {"anna@press.example", "ben@print.example"}, subject, pdf,
                        "report.pdf", "application/pdf", ""};
  }

  // A non-empty user name is what turns the log-in on; without one the third field is false.
  static TMailServer Server(int port, const std::string& user = "", const std::string& password = "") {
    return TMailServer{"127.0.0.1", port, !user.empty(), user, password};
  }

  // Checks the envelope and the headers separately, since the addresses used for delivery need not
  // match those shown in the mail. The ASSERT on the attachment count leaves only this helper, not
  // the calling test, but it does keep the indexing below from reaching into an empty list.
  void ExpectDelivered(const TJson& m) const {
    EXPECT_EQ(m["envelopeFrom"], "report@press.example");
    EXPECT_EQ(m["envelopeTo"], TJson::parse(R"(["anna@press.example", "ben@print.example"])"));
    EXPECT_EQ(m["from"], "report@press.example");
    EXPECT_EQ(m["to"], "anna@press.example, ben@print.example");
    EXPECT_EQ(m["subject"], "QDReport: Job Alpha");
    EXPECT_EQ(m["subjectLines"], 1);
    EXPECT_FALSE(m["date"].get<std::string>().empty());
    EXPECT_THAT(m["messageId"].get<std::string>(), HasSubstr("@press.example"));
    ASSERT_EQ(m["attachments"].size(), 1u);
    EXPECT_EQ(m["attachments"][0]["filename"], "report.pdf");
    EXPECT_EQ(m["attachments"][0]["contentType"], "application/pdf");
    // Compared inside EXPECT_TRUE so that a failure prints the short text and not a kilobyte of
    // binary data.
    EXPECT_TRUE(Decode64(m["attachments"][0]["content"]) == pdfBytes) << "the attachment differs from merged.pdf";
  }

  TempFolder folder;
  std::string pdf, pdfBytes;
};

struct TransportCase {
  const char* name;
  const char* mode;
  bool login;
  bool secure;  // expected: the message came over TLS
};

TEST_F(MailSenderTest, DeliversOverEachTransport) {
  const TransportCase cases[] = {
      {"plain without log-in", "plain", false, false},
      {"STARTTLS offered, no log-in", "starttls", false, true},
      {"STARTTLS with log-in", "starttls", true, true},
      {"implicit TLS with log-in", "implicit", true, true},
  };
  // The test certificate is self-signed, so it serves as its own CA file; otherwise the TLS cases
  // would fail at the certificate check.
  TMailSettings::SetCaFile(TestCertificate::Shared().Cert());
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(c.mode, c.login ? "mailer" : "", c.login ? "s3cret pass" : "");
    // The test server listens on a free port, so the implicit TLS port is moved to it for that
    // mode. The other modes put it back to 465, so that no earlier case's port remains set.
    TMailSettings::SetImplicitTlsPort(std::string(c.mode) == "implicit" ? server.Port() : 465);
    TMailSender(Server(server.Port(), c.login ? "mailer" : "", c.login ? "s3cret pass" : "")).Send(Message());
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ExpectDelivered(messages[0]);
    EXPECT_EQ(messages[0]["secure"], c.secure);
    EXPECT_EQ(messages[0]["user"], c.login ? "mailer" : "");
    // Without a log-in the list is empty and nothing is checked here; the user comparison above
    // covers those cases.
    for (const TJson& login : server.Logins()) EXPECT_EQ(login["secure"], true);
  }
}

TEST_F(MailSenderTest, ATextWithoutAttachmentIsSentAndTheServersAcceptanceAnswered) {
  TMailSettings::SetCaFile(TestCertificate::Shared().Cert());
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  TMailMessage text = Message("QDReport: test mail");
  text.attachmentFile.clear();
  text.body = "The mail settings work.";
  const std::string answer = TMailSender(Server(server.Port(), "mailer", "s3cret pass")).Send(text);
  // 250 is the SMTP reply for a completed action, so Send has to return the server's own reply
  // line.
  EXPECT_THAT(answer, ::testing::StartsWith("250 "));
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["subject"], "QDReport: test mail");
  EXPECT_TRUE(messages[0]["attachments"].empty()) << messages[0];
  // Reading with a default turns a missing text field into a failed expectation instead of a JSON
  // exception.
  EXPECT_THAT(messages[0].value("text", ""), HasSubstr("The mail settings work."));
}

TEST_F(MailSenderTest, WithLogInNeverSendsThePasswordInClear) {
  // The server takes a log-in without TLS, but never gets one.
  SmtpTestServer server("nostarttls", "mailer", "s3cret pass");
  // FAIL returns from the test at once, so the checks after the block run only when Send has
  // thrown.
  try {
    TMailSender(Server(server.Port(), "mailer", "s3cret pass")).Send(Message());
    FAIL() << "sent without TLS";
  } catch (const EGeneralError& e) {
    EXPECT_THAT(e.what(), HasSubstr("STARTTLS"));
  }
  EXPECT_TRUE(server.Logins().empty());
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(MailSenderTest, AnUntrustedCertificateStopsTheSendBeforeTheLogIn) {
  // No CA file: the self-signed certificate is not in the system's store.
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  EXPECT_THROW(TMailSender(Server(server.Port(), "mailer", "s3cret pass")).Send(Message()), EGeneralError);
  // The exception alone would not show when the send stopped. The empty log-in list proves that
  // the password was not offered first.
  EXPECT_TRUE(server.Logins().empty());
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(MailSenderTest, AWrongPasswordFailsWithTheServersAnswer) {
  TMailSettings::SetCaFile(TestCertificate::Shared().Cert());
  SmtpTestServer server("starttls", "mailer", "s3cret pass");
  try {
    TMailSender(Server(server.Port(), "mailer", "wrong")).Send(Message());
    FAIL() << "sent with a wrong password";
  } catch (const EGeneralError& e) {
    // "wrong" is the password itself, so this checks that the error text does not reveal it. 535
    // is the SMTP reply for refused credentials.
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("wrong")));
    EXPECT_THAT(e.what(), HasSubstr("; the server answered: 535 "));
  }
  // Exactly one attempt: a refused password must not be tried again.
  EXPECT_EQ(server.Logins().size(), 1u);
  EXPECT_TRUE(server.Messages().empty());
}

TEST_F(MailSenderTest, SendsNothingWithoutRecipientOrWhenAborted) {
  SmtpTestServer server("plain");
  TMailMessage none = Message();
  none.to.clear();
  try {
    TMailSender(Server(server.Port())).Send(none);
    FAIL() << "sent without a recipient";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "no recipient");
  }
  // The check answers true from its first call, so the send has to stop before a message is
  // delivered. Both halves of the test share one server, whose message list is examined once at
  // the end.
  TMailSender aborted(Server(server.Port()));
  aborted.SetAbortCheck([] { return true; });
  try {
    aborted.Send(Message());
    FAIL() << "an aborted send went on";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "sending was aborted");
  }
  EXPECT_TRUE(server.Messages().empty());
}

// A server that takes the connection and then never answers: the send
// fails once its time limit has passed, saying so, and does not wait
// longer to take leave of the server.
TEST_F(MailSenderTest, AServerThatNeverAnswersFailsAtTheTimeLimitWithTheReason) {
  struct Case {
    const char* name;
    const char* mode;
    bool hold;
  };
  // The first server stalls before its greeting, the second after taking the message, so the limit
  // is tested at both ends of the conversation.
  for (const Case& c : {Case{"no greeting", "silent", false}, Case{"no answer to the message", "plain", true}}) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(c.mode, "", "", c.hold);
    TMailSender sender(Server(server.Port()));
    sender.SetTimeLimit(std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    try {
      sender.Send(Message());
      FAIL() << "a send without the server's answer succeeded";
    } catch (const EGeneralError& e) {
      EXPECT_THAT(e.what(), HasSubstr("the mail server did not answer within 1.5 s"));
    }
    // Not the built-in limits of the connection (30 s) or of the farewell
    // to a server that stopped answering (120 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    // One record shows that the sender really reached the stalled point and did not try a second
    // time.
    EXPECT_EQ((c.hold ? server.Held() : server.Connections()).size(), 1u);
  }
}

TEST_F(MailSenderTest, ASubjectStaysOneHeaderAndDecodesToItsText) {
  // Forty two-byte letters make 80 bytes, more than fits in one encoded word of a mail header (75
  // characters), so the subject has to be split and joined again without damage.
  const std::string longUmlauts = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xC3\xBC";
    return s;
  }();
  // Control characters are dropped, not replaced: "Job\r\nBcc:" becomes "JobBcc:" and stays inside
  // the subject. Text that already looks like an encoded word must arrive literally and not
  // decoded to "Hi".
  const std::pair<std::string, std::string> cases[] = {
      {"QDReport: Job\r\nBcc: eve@evil.example \xC3\xBC", "QDReport: JobBcc: eve@evil.example \xC3\xBC"},
      {"QDReport: " + longUmlauts, "QDReport: " + longUmlauts},
      {"QDReport: tab\there", "QDReport: tabhere"},
      {"QDReport: =?UTF-8?B?SGk=?=", "QDReport: =?UTF-8?B?SGk=?="},
  };
  SmtpTestServer server("plain");
  // The messages are sent one after the other, so the order in which they are read back matches
  // the order of the cases.
  for (const auto& [subject, decoded] : cases) TMailSender(Server(server.Port())).Send(Message(subject));
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), std::size(cases));
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    EXPECT_EQ(messages[i]["subject"], cases[i].second);
    EXPECT_EQ(messages[i]["subjectLines"], 1);
    // Still the two original recipients, so the "Bcc:" text in the first subject added none.
    EXPECT_EQ(messages[i]["envelopeTo"].size(), 2u);
  }
}

TEST(MailAddressTest, KeepsOnlyValidAddressesOfAList) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"anna@press.example", {"anna@press.example"}},
      {" anna@press.example , ben@print.example;cleo@x.example ",
       {"anna@press.example", "ben@print.example", "cleo@x.example"}},
      {"anna@press.example\r\nBcc: eve@evil.example", {}},
      {"anna@press.example\r\n, ben@print.example", {"ben@print.example"}},
      {"<anna@press.example>;anna press@x.example;anna@@x.example;@x.example;anna@", {}},
      {"no address at all", {}},
      {";, ;", {}},
      {"", {}},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(SplitMailAddresses(list), expected) << list;
}

}  // namespace
}  // namespace vel::test
