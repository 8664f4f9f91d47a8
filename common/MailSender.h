#pragma once
// Sending one mail with one file attached over SMTP (libcurl, one handle per
// send).
//
// Transport: implicit TLS ("smtps://") when the port is the implicit-TLS port
// (465), otherwise "smtp://" with STARTTLS. With a log-in the password never
// travels in clear: STARTTLS is required and the server's certificate is
// verified; without a log-in TLS is used when the server offers it.
// Certificates are verified against the system's store, or against the CA
// file set with TMailSettings::SetCaFile.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vel {

struct TMailServer {
  std::string host;
  int port = 587;
  bool useAuthentication = false;
  std::string user;
  std::string password;  // a secret: never logged nor put into a message
};

struct TMailMessage {
  std::string from;
  std::vector<std::string> to;  // valid addresses (SplitMailAddresses)
  std::string subject;          // any text: made safe for the header
  std::string attachmentFile;   // the file to attach; empty: none
  std::string attachmentName;   // its name in the mail
  std::string attachmentType;   // its media type
  std::string body;             // a plain text part; empty: none
};

// Process-wide mail settings that tests change. Safe from any thread.
class TMailSettings {
 public:
  // A file of trusted CA certificates used instead of the system's store;
  // empty (the default): the system's store.
  static std::string CaFile();
  static void SetCaFile(const std::string& file);
  // The port at which the server speaks TLS from the first byte; 465 unless
  // set.
  static int ImplicitTlsPort();
  static void SetImplicitTlsPort(int port);
};

// True for one address "local@domain": exactly one "@" with text on both
// sides, and no blank, control character or angle bracket.
bool IsValidMailAddress(const std::string& address);

// The valid addresses of a list separated by "," or ";" (blanks around each
// address are dropped); invalid entries are left out and logged.
std::vector<std::string> SplitMailAddresses(const std::string& list);

// A header text that cannot break the header: control characters (CR, LF and
// the rest) removed; when non-ASCII bytes remain, the text becomes UTF-8
// "B" encoded words.
std::string EncodeMailHeaderText(const std::string& text);

class TMailSender {
 public:
  explicit TMailSender(TMailServer server);

  // The longest the whole send may take (2 minutes unless set); reaching
  // the server and its greeting may take at most 30 s of it.
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};
  static constexpr std::chrono::milliseconds kConnectTimeLimit{30'000};

  // Called while the mail is on its way; a true answer aborts the send.
  void SetAbortCheck(std::function<bool()> aborted) { FAborted = std::move(aborted); }
  void SetTimeLimit(std::chrono::milliseconds limit) { FTimeLimit = limit; }

  // Connects, sends and disconnects; answers the server's last reply (its
  // acceptance of the message). Throws EGeneralError with the reason ("no
  // recipient" when the message has none) on any failure; when the server
  // refused, its reply follows the reason after "; the server answered: ".
  // A server that does not answer in time fails with "the mail server did
  // not answer within N s".
  std::string Send(const TMailMessage& message) const;

 private:
  TMailServer FServer;
  std::function<bool()> FAborted;
  std::chrono::milliseconds FTimeLimit = kDefaultTimeLimit;
};

}  // namespace vel
