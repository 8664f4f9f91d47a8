#include "tests/support/TestDbServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

extern char** environ;

namespace vel::test {

namespace {
// The logger is made before any server of a test, so it is destroyed after
// them: tasks that log a failure while the shared server stops at the end of
// the process still find it.
const std::shared_ptr<spdlog::logger> kLoggerBeforeServers = spdlog::default_logger();
}  // namespace

int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// The program's path: as given when it holds a "/", else found in PATH.
static std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts the program with its standard output on `outFd`. The child is
// killed when the thread that started it ends (PR_SET_PDEATHSIG), so a test
// process that dies, even by a sanitizer's abort, leaves no server behind.
// Test servers are started on the test's main thread.
static pid_t SpawnTiedToParent(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
                               int outFd) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // In the child: only calls that are safe after fork.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
  if (::dup2(outFd, STDOUT_FILENO) < 0) ::_exit(126);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

static std::string RandomPassword() {
  std::random_device rd;
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string s;
  for (int i = 0; i < 20; ++i) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

TestDbServer::TestDbServer(std::string dataFolder, std::string password)
    : password_(password.empty() ? RandomPassword() : std::move(password)), dataFolder_(std::move(dataFolder)) {
  Start();
}

TestDbServer::~TestDbServer() { Stop(); }

void TestDbServer::Start() {
  if (pid_ > 0) return;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (port_ == 0 || attempt > 0) port_ = FreeLoopbackPort();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string script = std::string(VEL_SOURCE_DIR) + "/tools/dbserver/dbserver.js";
    const std::string port = std::to_string(port_);
    std::vector<std::string> args = {"node", script, "--host", host_, "--port", port, "--user", user_};
    if (dataFolder_.empty()) {
      args.push_back("--in-memory");
    } else {
      args.push_back("--dir");
      args.push_back(dataFolder_);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The password goes through the environment, never the command line.
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "VELMORA_DB_PASSWORD=", 20) != 0) envs.emplace_back(*e);
    envs.push_back("VELMORA_DB_PASSWORD=" + password_);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string node = FindProgram("node");
    const pid_t pid = node.empty() ? -1 : SpawnTiedToParent(node, argv, envp, out[1]);
    const int spawnError = errno;
    ::close(out[1]);
    if (pid < 0) {
      ::close(out[0]);
      throw std::runtime_error(std::string("cannot start node: ") +
                               (node.empty() ? "not found in PATH" : std::strerror(spawnError)));
    }
    // Wait for "ready ..." (or the end of the output when it failed).
    std::string line;
    bool ready = false;
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) break;
      char buf[256];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
      if (line.find('\n') != std::string::npos) {
        ready = line.rfind("ready ", 0) == 0;
        break;
      }
    }
    ::close(out[0]);
    if (ready) {
      pid_ = pid;
      url_ = "http://" + host_ + ":" + std::to_string(port_) + "/";
      return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  throw std::runtime_error("the development database server did not start");
}

void TestDbServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    ::usleep(50000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

TestDbServer& TestDbServer::Shared() {
  static TestDbServer server;
  return server;
}

}  // namespace vel::test
