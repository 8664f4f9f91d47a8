// Any bytes as the database server's answer, read by the database client the
// way the program reads it: the status line and headers, a body by
// Content-Length, chunked or up to the end of the connection, the status
// mapped to the database errors and the JSON the operation takes from the
// body (a document, rows, a revision, a header, a refused bulk save). The
// first byte chooses the operation, the rest is what a local answering
// thread writes back on every connection before it closes it. The client
// returns or raises one of the system's own errors; never a crash, a hang
// or another exception.
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"

namespace {

using vel::TJson;

// Answers each connection on 127.0.0.1 with the current answer once it has
// read the request, then closes it.
class TAnswerServer {
 public:
  TAnswerServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int Port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      timeval limit{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ReadRequest(client);
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  // The head and a body of the declared length, so that closing never cuts
  // off what the client still sends.
  static void ReadRequest(int client) {
    std::string request;
    char buffer[4096];
    std::size_t bodyStart = std::string::npos, bodyLength = 0;
    for (;;) {
      if (bodyStart != std::string::npos && request.size() >= bodyStart + bodyLength) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      if (bodyStart == std::string::npos) {
        const std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyStart = end + 4;
        std::string head = request.substr(0, end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const std::size_t at = head.find("\ncontent-length:"); at != std::string::npos)
          bodyLength = std::strtoul(head.c_str() + at + 16, nullptr, 10);
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

using TOperation = std::function<void(vel::ICouchDB&)>;

const std::vector<TOperation>& Operations() {
  static const std::vector<TOperation> operations = {
      [](vel::ICouchDB& c) { (void)c.GetDocument("velmora-central", "config-report"); },
      [](vel::ICouchDB& c) {
        c.AddQueryParam("key", "\"black\"");
        (void)c.GetView("velmora-central", "config", "inktargets");
      },
      [](vel::ICouchDB& c) { (void)c.GetAllDBs(); },
      [](vel::ICouchDB& c) { (void)c.GetDocumentRevision("velmora-central", "press_4"); },
      [](vel::ICouchDB& c) { (void)c.GetDocumentRevision("velmora-central", "_local/sync"); },
      [](vel::ICouchDB& c) { (void)c.UpdateDocument("job_1", "job", "status", "status", {{"a", 1}}); },
      [](vel::ICouchDB& c) {
        TJson doc = {{"_id", "press"}, {"_rev", ""}, {"name", "XL"}};
        (void)c.SaveDocumentRev("job_1", doc);
      },
      [](vel::ICouchDB& c) { c.SaveBulk("job_1", TJson::array({{{"_id", "a"}}, {{"_id", "b"}}})); },
      [](vel::ICouchDB& c) { (void)c.GetDatabaseInfo("job_1"); },
      [](vel::ICouchDB& c) { (void)c.IsDocumentAvailable("job_1", "press"); },
      [](vel::ICouchDB& c) { (void)c.CreateDatabase("job_2"); },
      [](vel::ICouchDB& c) { (void)c.DeleteDocument("job_1", "measurement_1", ""); },
      [](vel::ICouchDB& c) { (void)c.PostAllDocs("job_1", {{"keys", {"press", "status"}}}); },
      [](vel::ICouchDB& c) { (void)c.GetShow("job_1", "report", "sheet", "measurement_1"); },
      [](vel::ICouchDB& c) { (void)c.PostShowXML("job_1", "report", "jmf", "measurement_1", {{"a", 1}}); },
      [](vel::ICouchDB& c) { (void)c.GetList("job_1", "report", "scores", "measurements"); },
      [](vel::ICouchDB& c) { (void)c.WatchChangesFeed("velmora-jobs-report", "0"); },
      [](vel::ICouchDB& c) { (void)c.GetAllUsers(); },
      [](vel::ICouchDB& c) { (void)c.AuthenticateUser("operator", "secret"); },
  };
  return operations;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  vel::SystemSettings settings;
  settings.databasePassword = "fuzz";
  settings.defaultUserPassword = "fuzz";
  settings.databaseRequestSeconds = 5;
  settings.databaseLongRequestSeconds = 5;
  vel::TSettings::Set(settings);
  return 0;
}

// The client follows redirects: an answer that names another place could
// send it off this machine.
bool MayRedirect(std::string answer) {
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer.find("location") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (MayRedirect(answer)) return -1;
  static TAnswerServer server;
  server.SetAnswer(std::move(answer));
  const auto& operations = Operations();
  // A client of its own: no connection is kept from one input to the next.
  vel::TCouchDBIndy client("http://127.0.0.1:" + std::to_string(server.Port()) + "/");
  try {
    operations[data[0] % operations.size()](client);
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
