// Any bytes as one connection to the page bridge's server: request lines,
// headers (method, Host, Origin, token, call id), bodies by Content-Length or
// chunked, several requests on one connection, and the call's arguments as
// the dispatch reads them. "@TOKEN@" and "@HOST@" in the input stand for this
// run's token and "127.0.0.1:<port>", so that requests can pass the checks
// and reach the calls. The server runs on this thread's main context, as in
// the program, with a table of a few calls (one answers later, one raises).
// It answers, refuses or closes the connection; never a crash.
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/commands/NativeTable.h"
#include "shell/host/BridgeServer.h"

namespace vel {

// The program's lookup lives with its full table, which this target does not
// build; the same lookup over the table below.
const TNativeRow* FindNativeRow(std::span<const TNativeRow> table, std::string_view name) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace vel

namespace {

using vel::TJson;
using vel::TNativeCall;
using vel::TNativeResult;
using vel::TResultKind;

TNativeResult Echo(TNativeCall& call) { return TJson(call.Text(0)); }
TNativeResult Sum(TNativeCall& call) { return call.Integer(0) + call.Real(1); }
TNativeResult Settings(TNativeCall& call) { return call.Object(0); }
TNativeResult Flag(TNativeCall& call) { return !call.Boolean(0); }
// Answers from the main loop, after the request was held.
TNativeResult Later(TNativeCall& call) {
  auto* answer = new vel::TNativeAnswer(call.Defer());
  auto* text = new std::string(call.Text(0));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* parts = static_cast<std::pair<vel::TNativeAnswer*, std::string*>*>(data);
        parts->first->Value(TJson(*parts->second));
        delete parts->first;
        delete parts->second;
        delete parts;
        return G_SOURCE_REMOVE;
      },
      new std::pair<vel::TNativeAnswer*, std::string*>(answer, text));
  return std::nullopt;
}

constexpr vel::TNativeRow kTable[] = {
    {"Echo", "text", "s", TResultKind::Text, Echo},
    {"Sum", "a, b", "id", TResultKind::Real, Sum},
    {"Settings", "json", "o", TResultKind::JsonObjectText, Settings},
    {"Flag", "value", "b", TResultKind::Boolean, Flag},
    {"Later", "text", "s", TResultKind::Text, Later},
    {"NotBuilt", "", "", TResultKind::None, nullptr},
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void RunPending() {
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace

// The HTTP library of this system's version loses a few bytes of some
// requests it refuses or drops (the request line, a header); its stacks end
// in GLib's allocator, which has no frame pointers. The bridge's own
// allocations stay checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vel::TNativeServices services;
  static vel::TBridgeServer server(kTable, services);
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  std::string request(reinterpret_cast<const char*>(data), size);
  request = ReplaceAll(ReplaceAll(std::move(request), "@TOKEN@", server.Token()), "@HOST@", host);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(server.Port()));
  if (fd < 0 || (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS))
    std::abort();

  // Send everything, then read until the server closes the connection or,
  // with the whole input sent, has had nothing more to say for a while (it
  // may keep an answered connection open).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::size_t sent = 0;
  bool writeClosed = false;
  int quietRounds = 0;
  char buffer[16384];
  while (std::chrono::steady_clock::now() < deadline && quietRounds < 20) {
    RunPending();
    if (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) break;
    } else if (!writeClosed) {
      ::shutdown(fd, SHUT_WR);
      writeClosed = true;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) break;
    if (n > 0 || !writeClosed || g_main_context_pending(nullptr)) {
      quietRounds = 0;
      continue;
    }
    ++quietRounds;
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, 1);
  }
  ::close(fd);
  RunPending();
  return 0;
}
