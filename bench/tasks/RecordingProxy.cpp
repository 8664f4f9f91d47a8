/*
 * Relays HTTP requests from loopback clients to an upstream server and records both sides. One
 * thread accepts connections and starts a serving thread for each, which reads a request, performs
 * it with libcurl, stores the exchange and then answers the client. The mutex guards the lists of
 * sockets, threads and exchanges, which the threads share with the owner. Shutdown runs in a fixed
 * order: stop accepting, wake the blocked readers, join them, then close the listening socket and
 * the pipe.
 */
#include "bench/tasks/RecordingProxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include "tests/support/LoopbackListener.h"

namespace vel::bench {

namespace {

// Filled by the two libcurl callbacks during one transfer and then turned into the reply for the
// client.
struct TAnswer {
  std::string statusLine;
  std::vector<std::string> headers;  // "Name: value", without the ones the proxy writes itself
  std::string contentLength;         // the server's, for a HEAD answer
  std::string body;
};

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The colon has to follow the name directly, so "Content-Length-X: 1" doesn't match
// "Content-Length". Case is ignored because HTTP header names are case-insensitive, and the size
// test comes first to keep line[n] inside the text.
bool NameIs(const std::string& line, const char* name) {
  const std::size_t n = std::strlen(name);
  return line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0;
}

// libcurl may deliver a body in several pieces, hence the append. Returning less than the given
// size would make it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<TAnswer*>(out)->body.append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
  auto* answer = static_cast<TAnswer*>(out);
  const std::string line = TrimEnd(std::string(data, size * count));
  // A new status line begins a new header block, for instance after an interim 100 answer, so the
  // headers gathered before it are dropped.
  if (line.rfind("HTTP/", 0) == 0) {
    answer->statusLine = line;
    answer->headers.clear();
  } else if (NameIs(line, "Content-Length")) {
    // The text after the colon keeps its leading space, which is why the reply is later built from
    // "Content-Length:" without one.
    answer->contentLength = line.substr(line.find(':') + 1);
  } else if (!line.empty() && !NameIs(line, "Transfer-Encoding") && !NameIs(line, "Connection") &&
             !NameIs(line, "Keep-Alive")) {
    // The framing and connection headers are left out because libcurl has already decoded a
    // chunked body; passing them on would describe a form that the reply no longer has.
    answer->headers.push_back(line);
  }
  return size * count;
}

// send() may take only part of the text, so the loop goes on from what was sent. MSG_NOSIGNAL
// turns a client that has gone away into a false result instead of a SIGPIPE that would end the
// process.
bool SendAll(int socket, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TRecordingProxy::TRecordingProxy(std::string upstreamRoot) : upstream_(std::move(upstreamRoot)) {
  // Request targets begin with "/", so a kept slash would double it in the joined URL.
  if (!upstream_.empty() && upstream_.back() == '/') upstream_.pop_back();
  listen_ = test::ListenOnLoopback(port_);
  if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("recording proxy: no pipe");
  // The thread starts last because it uses the listening socket and the pipe at once.
  acceptor_ = std::thread([this] { Accept(); });
}

TRecordingProxy::~TRecordingProxy() {
  stopping_ = true;
  (void)!::write(stop_[1], "x", 1);
  // Once the acceptor is joined, no connection can be added, so the lists taken below are
  // complete.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // shutdown() wakes a thread blocked in recv() but leaves the descriptor open; closing it stays
    // with Serve().
    for (int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
    connections.swap(connections_);
  }
  // The joins happen outside the lock because Serve() takes the same mutex before it ends; holding
  // it here would deadlock.
  for (std::thread& connection : connections) connection.join();
  ::close(listen_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

std::vector<TExchange> TRecordingProxy::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(exchanges_, {});
}

void TRecordingProxy::Accept() {
  for (;;) {
    // Waiting on the pipe as well as the socket lets the destructor end a wait that has no
    // timeout.
    pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Socket and thread are entered under one lock, so the destructor sees both or neither, and a
    // quickly ending Serve() can't remove the socket before it is listed.
    std::lock_guard lock(mutex_);
    sockets_.push_back(connection);
    connections_.emplace_back([this, connection] { Serve(connection); });
  }
}

void TRecordingProxy::Serve(int connection) {
  // The handle lives as long as the client connection so that libcurl can reuse its upstream
  // connection. The buffer lives as long too, since it may already hold the start of the next
  // request.
  CURL* curl = curl_easy_init();
  std::string buffer;
  while (!stopping_ && Relay(connection, curl, buffer)) {
  }
  curl_easy_cleanup(curl);
  // Closing and unlisting form one step under the lock. Otherwise the system could reuse the
  // number and the destructor would shut down an unrelated descriptor.
  std::lock_guard lock(mutex_);
  ::close(connection);
  std::erase(sockets_, connection);
}

bool TRecordingProxy::Relay(int connection, void* handle, std::string& buffer) {
  CURL* curl = static_cast<CURL*>(handle);
  char chunk[65536];
  const auto readMore = [&] {
    const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!readMore()) return false;

  // The request line and headers, then a body of Content-Length bytes (the
  // clients recorded here send no chunked bodies).
  TExchange exchange;
  std::vector<std::string> forward;
  std::size_t bodyLength = 0;
  std::size_t at = buffer.find("\r\n");
  const std::string requestLine = buffer.substr(0, at);
  // The target lies between the first and the last space: in "GET /db HTTP/1.1" these are at 3 and
  // 7, which gives the three characters "/db".
  const std::size_t space1 = requestLine.find(' ');
  const std::size_t space2 = requestLine.rfind(' ');
  exchange.method = requestLine.substr(0, space1);
  exchange.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  // The position stays on the line break before the next header. For "GET /a HTTP/1.1" followed by
  // "Host: x" it moves from 15 to 24, where the blank line was found, and the loop ends.
  while (at < headEnd) {
    const std::size_t next = buffer.find("\r\n", at + 2);
    const std::string line = buffer.substr(at + 2, next - at - 2);
    at = next;
    if (NameIs(line, "Content-Length")) {
      bodyLength = std::stoul(line.substr(line.find(':') + 1));
    } else if (NameIs(line, "Content-Type")) {
      exchange.contentType = line.substr(line.find(':') + 1);
      exchange.contentType.erase(0, exchange.contentType.find_first_not_of(' '));
      forward.push_back(line);
    } else if (!NameIs(line, "Host") && !NameIs(line, "Connection") && !NameIs(line, "Expect")) {
      // Host would name the proxy, and the length and connection headers belong to the client's
      // side; libcurl writes its own for the upstream.
      forward.push_back(line);
    }
  }
  while (buffer.size() < headEnd + 4 + bodyLength)
    if (!readMore()) return false;
  exchange.body = buffer.substr(headEnd + 4, bodyLength);
  // Only this request is removed, so bytes of a following one stay for the next call.
  buffer.erase(0, headEnd + 4 + bodyLength);

  std::size_t slot;
  {
    std::lock_guard lock(mutex_);
    // The place is taken before the request is forwarded, so that the record keeps the order of
    // arrival even when a later request is answered first.
    slot = exchanges_.size();
    exchanges_.emplace_back();
  }
  TAnswer answer;
  curl_easy_reset(curl);
  // An "Expect:" header without a value stops libcurl from announcing larger bodies and waiting
  // for a 100 answer. The reset before it clears the options but keeps open connections.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& line : forward) headers = curl_slist_append(headers, line.c_str());
  const std::string url = upstream_ + exchange.target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  if (exchange.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (exchange.method == "GET" && bodyLength == 0) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (bodyLength > 0 || exchange.method == "POST") {
      // The explicit size allows zero bytes in the body. libcurl doesn't copy the data, so
      // exchange.body has to stay untouched until the transfer is done.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.data());
    }
    // Setting post fields makes the request a POST; the custom name turns it into PUT, DELETE or a
    // GET with a body.
    if (exchange.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
  }
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) return false;  // the client sees its connection closed
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);

  std::string reply = answer.statusLine + "\r\n";
  for (const std::string& line : answer.headers) reply += line + "\r\n";
  const bool head = exchange.method == "HEAD";
  // A HEAD answer repeats the server's length without sending a body; other answers state the size
  // of the body as collected.
  reply += "Content-Length:" +
           (head ? (answer.contentLength.empty() ? " 0" : answer.contentLength)
                 : " " + std::to_string(answer.body.size())) +
           "\r\n\r\n";
  if (!head) reply += answer.body;
  exchange.answer = std::move(answer.body);
  {
    std::lock_guard lock(mutex_);
    // The exchange is stored before the reply is sent, so a client that has its answer can already
    // find it with Take().
    exchanges_[slot] = std::move(exchange);
  }
  return SendAll(connection, reply);
}

}  // namespace vel::bench
