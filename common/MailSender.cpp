/*
 * Sends a mail over SMTP with libcurl and supplies the address, header and settings helpers for
 * it. Send checks the message and server first, then fills one curl handle with the connection
 * options, envelope, headers and MIME parts, and runs it in the calling thread. Meanwhile a
 * watcher thread polls the abort check and can shut the socket under curl. Failures found along
 * the way are thrown as EGeneralError; success returns the server's last noted reply. The settings
 * are shared by all senders under one mutex.
 */
#include "common/MailSender.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <stop_token>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/DateTime.h"
#include "common/Str.h"

namespace vel {

namespace {

// Guards the two settings below. The accessors copy values in and out under it, so no caller holds
// a reference into them.
std::mutex gSettingsMutex;
std::string gCaFile;
int gImplicitTlsPort = 465;

// Sends may start on several threads at once; call_once lets one of them run curl's global set-up
// while the others wait for it to finish.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The text with each control character shown as "?" (for the log).
std::string Printable(std::string text) {
  for (char& c : text)
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  return text;
}

// A host name or IP address that can stand in a URL as it is.
bool IsValidHost(const std::string& host) {
  if (host.empty()) return false;
  // The colon admits IPv6 addresses, which Send then puts in brackets. Characters such as "/", "@"
  // and "?" are refused because they would change how the URL is split.
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':')) return false;
  return true;
}

std::string Base64(const std::string& bytes) {
  // GLib allocates the result, so it is copied into a string and released with g_free.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

// "Thu, 17 Dec 2026 23:37:48 +0000" of the process clock, in English
// whatever the locale.
std::string MailDate() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::chrono::system_clock::to_time_t(TClock::Current());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  return fmt::format("{}, {:02d} {} {} {:02d}:{:02d}:{:02d} +0000", kDays[utc.tm_wday], utc.tm_mday,
                     kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string MessageId(const std::string& from) {
  std::random_device random;
  const std::string domain = from.substr(from.find('@') + 1);
  return fmt::format("<{:08x}{:08x}{:08x}.{}@{}>", random(), random(), random(),
                     std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count(),
                     domain);
}

// One deleter serves the three kinds of curl object; the pointer's type picks the matching free
// function.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void Append(CurlPtr<curl_slist>& list, const std::string& line) {
  // On success the result is the head of the whole list, old nodes included. The old pointer must
  // therefore be released before the reset, or the reset would free nodes still in use. On failure
  // the old list is still owned and is freed as the exception passes.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw EGeneralError("out of memory");
  (void)list.release();
  list.reset(grown);
}

// Watches the abort check while a send runs. curl asks its progress
// callback only while it moves data; while it blocks for the server's last
// answer it asks nothing, so the watcher also shuts the connection's socket,
// which ends that wait at once.
class TAbortWatch {
 public:
  // Without an abort check no thread is started. The function is kept by reference and called on
  // the watcher's thread, so it must outlive this object and be fit to run beside the send.
  explicit TAbortWatch(const std::function<bool()>& aborted) : FAborted(aborted) {
    if (FAborted) FThread = std::jthread([this](std::stop_token stop) { Watch(stop); });
  }
  ~TAbortWatch() {
    if (FThread.joinable()) {
      FThread.request_stop();
      FWake.notify_all();
      // The join also waits for a running abort check to return, so the members are not destroyed
      // under the watcher.
      FThread.join();
    }
  }
  TAbortWatch(const TAbortWatch&) = delete;
  TAbortWatch& operator=(const TAbortWatch&) = delete;

  bool Aborted() const { return FFired.load(); }

  // Shuts the connection, so that curl's farewell (QUIT) after a failed
  // send does not wait for a server that stopped answering.
  void ShutConnection() {
    // OnSocketClosed closes the descriptor under the same lock. Without it the number could be
    // closed and reused for something else between the test and the shutdown.
    std::lock_guard lock(FMutex);
    if (FSocket != CURL_SOCKET_BAD) ::shutdown(FSocket, SHUT_RDWR);
  }

  void Install(CURL* c) {
    // curl calls the progress function only when NOPROGRESS is switched off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &OnSocketClosed);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
  }

 private:
  static int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A result other than zero makes curl end the transfer.
    return static_cast<TAbortWatch*>(data)->Aborted() ? 1 : 0;
  }
  static int OnSocketOpened(void* data, curl_socket_t fd, curlsocktype) {
    auto* self = static_cast<TAbortWatch*>(data);
    std::lock_guard lock(self->FMutex);
    self->FSocket = fd;
    // When the abort fired before this socket existed, the watcher found nothing to shut and has
    // already returned, so the shutdown falls to this callback.
    if (self->FFired) ::shutdown(fd, SHUT_RDWR);
    return CURL_SOCKOPT_OK;
  }
  static int OnSocketClosed(void* data, curl_socket_t fd) {
    auto* self = static_cast<TAbortWatch*>(data);
    std::lock_guard lock(self->FMutex);
    // Only the socket opened last is remembered; closing an earlier one must not wipe the newer
    // one's number.
    if (self->FSocket == fd) self->FSocket = CURL_SOCKET_BAD;
    return ::close(fd);
  }
  // Asks the abort check about every 100 ms, and once it says yes, sets the flag, shuts the socket
  // and ends. The lock is dropped during the check so that a slow one does not hold up curl's
  // socket callbacks.
  void Watch(std::stop_token stop) {
    std::unique_lock lock(FMutex);
    while (!stop.stop_requested()) {
      lock.unlock();
      const bool aborted = FAborted();
      lock.lock();
      if (aborted) {
        // Set under the mutex, so no socket slips through: either OnSocketOpened stored it before
        // this point and it is shut here, or the callback runs later and sees the flag.
        FFired = true;
        if (FSocket != CURL_SOCKET_BAD) ::shutdown(FSocket, SHUT_RDWR);
        return;
      }
      // The predicate is constantly false, so the wait ends only by the time limit or by the stop
      // request, which wakes it early.
      FWake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
  }

  const std::function<bool()>& FAborted;
  // Atomic because Aborted() reads it without the mutex.
  std::atomic<bool> FFired{false};
  std::mutex FMutex;
  std::condition_variable_any FWake;
  curl_socket_t FSocket = CURL_SOCKET_BAD;
  std::jthread FThread;
};

}  // namespace

std::string TMailSettings::CaFile() {
  std::lock_guard lock(gSettingsMutex);
  return gCaFile;
}

void TMailSettings::SetCaFile(const std::string& file) {
  std::lock_guard lock(gSettingsMutex);
  gCaFile = file;
}

int TMailSettings::ImplicitTlsPort() {
  std::lock_guard lock(gSettingsMutex);
  return gImplicitTlsPort;
}

void TMailSettings::SetImplicitTlsPort(int port) {
  std::lock_guard lock(gSettingsMutex);
  gImplicitTlsPort = port;
}

// Checks only what Send relies on: one "@" with text on both sides, and no character that could
// end the "<...>" around the address or start a new header line. "a@b" passes; "@b", "a@" and
// "a@b@c" do not.
bool IsValidMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
  if (address.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : address)
    if (IsControl(c) || c == ' ' || c == '<' || c == '>') return false;
  return true;
}

std::vector<std::string> SplitMailAddresses(const std::string& list) {
  std::vector<std::string> addresses;
  size_t begin = 0;
  // With "<=" a list ending in a separator gives one last empty entry, which is dropped silently.
  // The loop ends because begin then becomes size + 1.
  while (begin <= list.size()) {
    size_t end = list.find_first_of(",;", begin);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(begin, end - begin);
    const size_t first = entry.find_first_not_of(" \t");
    entry = first == std::string::npos ? std::string() : entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    if (IsValidMailAddress(entry))
      addresses.push_back(entry);
    else if (!entry.empty())
      spdlog::warn("Mail: left out the invalid address \"{}\"", Printable(entry));
    begin = end + 1;
  }
  return addresses;
}

std::string EncodeMailHeaderText(const std::string& text) {
  std::string clean;
  bool ascii = true;
  for (unsigned char c : text) {
    // Dropping control characters keeps a line break in the text from starting another header.
    if (IsControl(c)) continue;
    if (c >= 0x80) ascii = false;
    clean += static_cast<char>(c);
  }
  // Plain text stays as it is unless it could be read as an encoded word.
  if (ascii && clean.find("=?") == std::string::npos) return clean;
  // Encoded words of at most 45 bytes each (60 characters of base64 and the
  // frame stay below the 75-character limit of one encoded word), never
  // splitting a UTF-8 sequence.
  constexpr size_t kChunk = 45;
  std::string encoded;
  size_t begin = 0;
  while (begin < clean.size()) {
    // Steps back while the cut would fall before a continuation byte: after 44 letters and a
    // two-byte character, the end moves from 45 to 44 and the character goes whole into the next
    // word. The bound begin + 1 keeps each word at one byte or more, so the loop advances even on
    // malformed text.
    size_t end = std::min(begin + kChunk, clean.size());
    while (end < clean.size() && end > begin + 1 && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
    // Mail readers drop the blank between neighbouring encoded words, so the pieces join up
    // without a gap.
    if (!encoded.empty()) encoded += ' ';
    encoded += "=?UTF-8?B?" + Base64(clean.substr(begin, end - begin)) + "?=";
    begin = end;
  }
  return encoded;
}

TMailSender::TMailSender(TMailServer server) : FServer(std::move(server)) {}

namespace {

// Keeps the server's last reply line (what curl reads, not what it sends:
// the log-in never passes here).
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* last) {
  if (type != CURLINFO_HEADER_IN) return 0;
  // curl's data has no terminating null, so the size must be given.
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The farewell to QUIT says nothing about the message.
  if (!line.empty() && line.rfind("221", 0) != 0) *static_cast<std::string*>(last) = Printable(line);
  return 0;
}

}  // namespace

// Blocks until the mail is handed over, fails or is aborted. The checks run before any connection
// is made, so a bad address, host, port or unreadable attachment is reported without reaching the
// server.
std::string TMailSender::Send(const TMailMessage& message) const {
  if (message.to.empty()) throw EGeneralError("no recipient");
  for (const std::string& to : message.to)
    if (!IsValidMailAddress(to)) throw EGeneralError("invalid recipient address");
  if (!IsValidMailAddress(message.from)) throw EGeneralError("invalid sender address");
  if (!IsValidHost(FServer.host)) throw EGeneralError("invalid mail server host");
  if (FServer.port <= 0 || FServer.port > 65535) throw EGeneralError("invalid mail server port");
  if (!message.attachmentFile.empty() && !std::ifstream(message.attachmentFile, std::ios::binary))
    throw EGeneralError("Cannot read the file " + message.attachmentFile);

  GlobalInit();
  // Declared before the handle: curl may close the socket, write an error
  // text or note a reply when the handle is cleaned up, and all must still be
  // there then.
  TAbortWatch watch(FAborted);
  // Starts empty, so that afterwards a first character other than null shows that curl wrote a
  // text.
  char errorText[CURL_ERROR_SIZE] = {};
  std::string lastReply;  // the server's last reply line (OnDebug)
  CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) throw EGeneralError("cannot create a mail client");
  CURL* c = curl.get();

  const bool implicitTls = FServer.port == TMailSettings::ImplicitTlsPort();
  const std::string host = FServer.host.find(':') != std::string::npos ? "[" + FServer.host + "]" : FServer.host;
  const std::string url = fmt::format("{}://{}:{}", implicitTls ? "smtps" : "smtp", host, FServer.port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // At least 1, because curl takes a total timeout of 0 as no limit at all.
  const long limitMs = std::max<long>(1, static_cast<long>(FTimeLimit.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(limitMs, kConnectTimeLimit.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limitMs);
  // Each answer of the server, the farewell's too, within the limit.
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, (limitMs + 999) / 1000);
  // A log-in needs TLS; without one, TLS is taken when the server offers it.
  curl_easy_setopt(c, CURLOPT_USE_SSL, FServer.useAuthentication ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = TMailSettings::CaFile();
  // With no file set, curl keeps its default certificate authorities.
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  if (FServer.useAuthentication) {
    curl_easy_setopt(c, CURLOPT_USERNAME, FServer.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FServer.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &lastReply);
  // curl calls the debug function only in verbose mode; without this lastReply would stay empty.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

  const std::string mailFrom = "<" + message.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  // curl does not copy its lists, so this one and the headers must stay alive until the transfer
  // is over.
  CurlPtr<curl_slist> recipients;
  std::string toHeader;
  for (const std::string& to : message.to) {
    // Each address goes both into the envelope, which decides delivery, and into the To header,
    // which the reader sees.
    Append(recipients, "<" + to + ">");
    toHeader += (toHeader.empty() ? "" : ", ") + to;
  }
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

  CurlPtr<curl_slist> headers;
  Append(headers, "From: " + message.from);
  Append(headers, "To: " + toHeader);
  Append(headers, "Date: " + MailDate());
  Append(headers, "Message-ID: " + MessageId(message.from));
  Append(headers, "Subject: " + EncodeMailHeaderText(message.subject));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CurlPtr<curl_mime> mime(curl_mime_init(c));
  if (!message.body.empty()) {
    curl_mimepart* text = curl_mime_addpart(mime.get());
    if (!text || curl_mime_data(text, message.body.c_str(), CURL_ZERO_TERMINATED) != CURLE_OK ||
        curl_mime_type(text, "text/plain; charset=utf-8") != CURLE_OK)
      throw EGeneralError("cannot add the text of the mail");
  }
  if (!message.attachmentFile.empty()) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    // The file is read during the transfer, not here. The name is set after the file because
    // curl_mime_filedata fills in the path's own base name, which attachmentName then replaces.
    if (!part || curl_mime_filedata(part, message.attachmentFile.c_str()) != CURLE_OK ||
        curl_mime_filename(part, message.attachmentName.c_str()) != CURLE_OK ||
        curl_mime_type(part, message.attachmentType.c_str()) != CURLE_OK ||
        curl_mime_encoder(part, "base64") != CURLE_OK)
      throw EGeneralError("cannot attach the file " + message.attachmentFile);
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  watch.Install(c);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) watch.ShutConnection();
  // Tested before the code, since an abort can surface as different curl errors depending on where
  // it struck; the caller gets one message for them all.
  if (watch.Aborted()) throw EGeneralError("sending was aborted");
  if (code != CURLE_OK) {
    // curl's detailed text is preferred, with the general one for the code as a fallback. A last
    // reply beginning with 4 or 5, SMTP's failure classes, is added; one such as "250 OK" belongs
    // to an earlier step and is left out.
    std::string reason = errorText[0] ? errorText : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT)
      reason = fmt::format("the mail server did not answer within {:g} s ({})", limitMs / 1000.0, reason);
    // A refusal's reply names its cause ("535 ... credentials invalid").
    if (!lastReply.empty() && (lastReply[0] == '4' || lastReply[0] == '5'))
      reason += "; the server answered: " + lastReply;
    throw EGeneralError(reason);
  }
  return lastReply;
}

}  // namespace vel
