#pragma once
// Starts a private development database server (tools/dbserver) for one test
// process: in memory, on a free loopback port, with a random admin password.
// It is stopped when the object is destroyed.
#include <string>
#include <sys/types.h>

namespace vel::test {

class TestDbServer {
 public:
  // In memory, or with its data in dataFolder when one is given; a random
  // admin password unless one is given (two workstations that share the
  // account).
  explicit TestDbServer(std::string dataFolder = {}, std::string password = {});
  ~TestDbServer();
  TestDbServer(const TestDbServer&) = delete;
  TestDbServer& operator=(const TestDbServer&) = delete;

  const std::string& Url() const { return url_; }        // "http://127.0.0.1:PORT/"
  const std::string& Host() const { return host_; }      // "127.0.0.1"
  int Port() const { return port_; }
  const std::string& User() const { return user_; }      // "velmora"
  const std::string& Password() const { return password_; }

  void Stop();                 // stops the server (for "server off" tests)
  void Start();                // starts it again on the same port (empty, unless it has a data folder)

  // One server for the whole test process, started at first use.
  static TestDbServer& Shared();

 private:
  std::string url_, host_ = "127.0.0.1", user_ = "velmora", password_, dataFolder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nobody listened on a moment ago.
int FreeLoopbackPort();

}  // namespace vel::test
