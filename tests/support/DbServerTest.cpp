// The development database server that the other tests run against: it starts
// on a free port, answers plain HTTP with the admin account, refuses others,
// and several test processes can each run one at the same time.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/ChildProcess.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"

namespace {

// The status stays 0 when no complete HTTP answer arrives, which the tests below use as the sign
// that no server is there.
struct Reply {
  long status = 0;
  std::string body;
  std::string headers;
};

// libcurl may deliver one reply in several pieces, so each is appended. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t Collect(char* p, size_t s, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(p, s * n);
  return s * n;
}

// Sends one request and waits for the answer. An empty account, body or origin is left out of the
// request altogether, so an empty userpwd means an anonymous caller.
Reply Http(const std::string& method, const std::string& url, const std::string& userpwd,
           const std::string& body = {}, const std::string& origin = {}) {
  Reply r;
  CURL* c = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // These headers make the request look like one from a web page of another origin. With OPTIONS
  // they form the preflight a browser sends before a cross-origin PUT. The list copies the
  // strings, so the temporaries may go.
  if (!origin.empty()) {
    headers = curl_slist_append(headers, ("Origin: " + origin).c_str());
    headers = curl_slist_append(headers, "Access-Control-Request-Method: PUT");
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // This replaces only the method word, so a PUT can carry its body through POSTFIELDS.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (!userpwd.empty()) curl_easy_setopt(c, CURLOPT_USERPWD, userpwd.c_str());
  // libcurl keeps the pointer and doesn't copy the text, so body has to live until the transfer is
  // done.
  if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  // Bounds a server that accepts but never answers. The option is read as a long, hence the
  // suffix. A timeout leaves the status at 0 too.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // A refusal such as 401 or 412 is still CURLE_OK here, since libcurl reports HTTP errors as
  // failures only when asked to.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  // The handle refers to the header list during the transfer, so the list is freed only
  // afterwards.
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return r;
}

TEST(DevelopmentDbServer, CreatesDatabaseAndDocumentOverPlainHttp) {
  vel::test::TestDbServer server;
  // libcurl splits this at the first colon, so the user name must not hold one.
  const std::string admin = server.User() + ":" + server.Password();

  EXPECT_EQ(Http("PUT", server.Url() + "jobs", admin).status, 201);
  EXPECT_EQ(Http("PUT", server.Url() + "jobs", admin).status, 412);  // exists already
  Reply saved = Http("PUT", server.Url() + "jobs/doc1", admin, R"({"name":"A"})");
  EXPECT_EQ(saved.status, 201) << saved.body;
  Reply read = Http("GET", server.Url() + "jobs/doc1", admin);
  EXPECT_EQ(read.status, 200);
  // The search is for the exact bytes, so it relies on the server writing JSON without spaces
  // after the colon.
  EXPECT_NE(read.body.find("\"name\":\"A\""), std::string::npos) << read.body;

  // Only the admin account may create databases; the server survives asking.
  EXPECT_EQ(Http("PUT", server.Url() + "other", "").status, 401);
  EXPECT_EQ(Http("PUT", server.Url() + "other", server.User() + ":wrong").status, 401);
  EXPECT_EQ(Http("GET", server.Url(), admin).status, 200);
}

// What another local user or a web page could try: read the configuration
// with the mail password, rewrite it, start a replication to anywhere, make
// an account. Nothing works without the admin account, and no answer lets a
// page of another origin read it.
TEST(DevelopmentDbServer, IsClosedToEveryoneButTheAdmin) {
  vel::test::TestDbServer server;
  const std::string admin = server.User() + ":" + server.Password();
  const std::string& url = server.Url();
  // The setup uses ASSERT because without the stored password the checks that no answer contains
  // it would pass for nothing.
  ASSERT_EQ(Http("PUT", url + "velmora-central", admin).status, 201);
  ASSERT_EQ(Http("PUT", url + "velmora-central/config-report", admin, R"({"smtp_password":"mailpw"})").status, 201);
  // An account that is not the admin: valid, but every database is the admin's.
  ASSERT_EQ(Http("PUT", url + "_users/org.couchdb.user:mallory", admin,
                 R"({"name":"mallory","password":"m","roles":[],"type":"user"})")
                .status,
            201);

  struct Attempt {
    const char* method;
    std::string path;
    std::string body;
  };
  // Paths are relative to the server's root, and the empty one is its welcome. The replication
  // targets are on loopback, so even a replication that did start would not leave the machine.
  const std::vector<Attempt> attempts = {
      {"GET", "", ""},
      {"GET", "_all_dbs", ""},
      {"GET", "velmora-central/config-report", ""},
      {"PUT", "velmora-central/config-report", R"({"smtp_password":"x"})"},
      {"POST", "velmora-central", R"({"_id":"planted"})"},
      {"PUT", "_replicator/copy", R"({"source":"velmora-central","target":"http://127.0.0.1:9/x"})"},
      {"POST", "_replicate", R"({"source":"velmora-central","target":"http://127.0.0.1:9/x"})"},
      {"PUT", "_users/org.couchdb.user:eve", R"({"name":"eve","password":"e","roles":["_admin"],"type":"user"})"},
      {"GET", "_users/_all_docs", ""},
      {"PUT", "velmora-central/_security", R"({})"},
      {"OPTIONS", "velmora-central/config-report", ""},
  };
  // The empty string sends no Origin header. The word null is what browsers send for pages without
  // an origin of their own, such as sandboxed frames.
  const std::vector<std::string> origins = {"", "http://evil.example", "null"};
  for (const auto& a : attempts) {
    for (const auto& origin : origins) {
      SCOPED_TRACE(std::string(a.method) + " /" + a.path + " origin " + origin);
      const Reply anonymous = Http(a.method, url + a.path, "", a.body, origin);
      EXPECT_EQ(anonymous.status, 401) << anonymous.body;
      EXPECT_EQ(anonymous.body.find("mailpw"), std::string::npos);
      EXPECT_EQ(anonymous.headers.find("Access-Control-Allow"), std::string::npos) << anonymous.headers;
      if (a.path.empty()) continue;  // the account may see the welcome
      const Reply other = Http(a.method, url + a.path, "mallory:m", a.body, origin);
      // The account and password are valid, so the refusal has to come from missing rights. Either
      // status counts as one.
      EXPECT_TRUE(other.status == 401 || other.status == 403) << other.status << " " << other.body;
      EXPECT_EQ(other.body.find("mailpw"), std::string::npos);
    }
    // The admin is answered, but never with a CORS grant for a page.
    if (std::string(a.method) != "GET" && std::string(a.method) != "OPTIONS") continue;
    // Only GET and OPTIONS get this far. The admin's writes would succeed and leave behind the
    // very documents that are checked for below.
    const Reply asAdmin = Http(a.method, url + a.path, admin, "", "http://evil.example");
    EXPECT_EQ(asAdmin.headers.find("Access-Control-Allow"), std::string::npos) << asAdmin.headers;
  }
  // The original password is still there, so no PUT replaced it with "x". This also shows that the
  // search for it finds it when it is present.
  const Reply config = Http("GET", url + "velmora-central/config-report", admin);
  EXPECT_NE(config.body.find("mailpw"), std::string::npos) << config.body;
  // Asked as the admin, so 404 means that the document doesn't exist and not that it is hidden
  // from the caller.
  EXPECT_EQ(Http("GET", url + "velmora-central/planted", admin).status, 404);
  EXPECT_EQ(Http("GET", url + "_replicator/copy", admin).status, 404);
  EXPECT_EQ(Http("GET", url + "_users/org.couchdb.user:eve", admin).status, 404);
  // Checks the member rule itself: no names and only the _admin role. The attempts above could
  // also be refused for other reasons.
  for (const std::string db : {"velmora-central", "_users", "_replicator"}) {
    const Reply security = Http("GET", url + db + "/_security", admin);
    EXPECT_NE(security.body.find(R"("members":{"names":[],"roles":["_admin"]})"), std::string::npos)
        << db << ": " << security.body;
  }
}

TEST(DevelopmentDbServer, KeepsItsFilesAndPasswordToItself) {
  vel::test::TempFolder folder;
  const std::string data = folder / "data";
  // A folder from an older start, open to everyone.
  std::filesystem::create_directories(data + "/old");
  std::ofstream(data + "/old/file") << "x";
  ::chmod(data.c_str(), 0755);
  ::chmod((data + "/old").c_str(), 0777);
  ::chmod((data + "/old/file").c_str(), 0666);
  // Child processes inherit the umask. Under 022 new files would be readable by everyone, so the
  // private modes expected below can't come from the environment.
  const mode_t saved = ::umask(022);
  std::string password;
  {
    // The block ends the server object before the folder is walked. The password is copied out
    // because the search needs it afterwards.
    vel::test::TestDbServer server(data);
    password = server.Password();
    const std::string admin = server.User() + ":" + server.Password();
    ASSERT_EQ(Http("PUT", server.Url() + "jobs", admin).status, 201);
    ASSERT_EQ(Http("PUT", server.Url() + "jobs/doc1", admin, R"({"a":1})").status, 201);
  }
  ::umask(saved);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    struct stat st {};
    // lstat looks at a link itself and not at what it points to.
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    // Any right for group or others fails: 0644 & 077 gives 044, while 0600 gives 0.
    EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
    if (S_ISREG(st.st_mode)) {
      std::stringstream text;
      text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      EXPECT_EQ(text.str().find(password), std::string::npos) << entry.path();
    }
  }
  // The recursive walk yields what is inside the folder but not the folder itself, so its mode is
  // checked separately.
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DevelopmentDbServer, ListensOnLoopbackOnly) {
  // The two wildcard addresses, which mean all interfaces for IPv4 and IPv6, and one address from
  // the range reserved for documentation.
  for (const std::string host : {"0.0.0.0", "::", "192.0.2.1"}) {
    vel::ChildCommand command;
    // A free port keeps a taken one from being the cause of the failure.
    command.argv = {"node", std::string(VEL_SOURCE_DIR) + "/tools/dbserver/dbserver.js", "--host", host,
                    "--port", std::to_string(vel::test::FreeLoopbackPort()), "--in-memory"};
    command.environment = {{"VELMORA_DB_PASSWORD", "pw"}};
    // A server that accepted the host would keep running, so the time limit is what ends the wait
    // in that case.
    const vel::ChildResult result = vel::RunAndCapture(command, std::chrono::seconds(60));
    // The status is in the raw form that waitpid gives, with the exit code in the second byte:
    // code 2 reads as 512. The message is checked too, so that another failure with the same code
    // doesn't pass.
    EXPECT_EQ(result.exitStatus, 2 << 8) << host << ": " << result.output;
    EXPECT_NE(result.output.find("loopback"), std::string::npos) << result.output;
  }
}

TEST(DevelopmentDbServer, TwoServersRunSideBySideAndStopCleanly) {
  vel::test::TestDbServer a;
  vel::test::TestDbServer b;
  EXPECT_NE(a.Port(), b.Port());
  EXPECT_EQ(Http("PUT", a.Url() + "only_in_a", a.User() + ":" + a.Password()).status, 201);
  // A 404 and not a 200 proves that the second server has its own data and not just its own port.
  EXPECT_EQ(Http("GET", b.Url() + "only_in_a", b.User() + ":" + b.Password()).status, 404);
  a.Stop();
  // No account is needed: a living server would answer 401, so 0 can only mean that no answer
  // came.
  EXPECT_EQ(Http("GET", a.Url(), "").status, 0);  // nothing answers any more
  a.Start();
  EXPECT_EQ(Http("GET", a.Url(), a.User() + ":" + a.Password()).status, 200);
}

TEST(DevelopmentDbServer, EndsWithATestProcessThatDies) {
  // Carries the port from the child to this process, since the two share no memory after the fork.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A test process that starts its server and then aborts, as a sanitizer
    // does: its destructors never run.
    ::close(pipeFds[0]);
    // Stays 0 when the server can't be started. It is sent all the same, and the parent's check
    // reports it.
    int port = 0;
    try {
      // Never deleted, because the server has to end without any help from its destructor.
      auto* server = new vel::test::TestDbServer;
      port = server->Port();
    } catch (...) {
    }
    (void)!::write(pipeFds[1], &port, sizeof port);
    ::signal(SIGABRT, SIG_DFL);
    // With the default action restored, abort ends the child by a signal, which WIFSIGNALED checks
    // below.
    std::abort();
  }
  ::close(pipeFds[1]);
  int port = 0;
  // The parent has closed its own write end by now. If the child dies before writing, the read
  // returns 0 and fails the check instead of blocking for good.
  ASSERT_EQ(::read(pipeFds[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(pipeFds[0]);
  ASSERT_GT(port, 0) << "the server did not start";
  int status = 0;
  // The child is surely dead before the polling starts, so the time the server took to start
  // doesn't count against its time to end.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  bool ended = false;
  // The server may need a moment to notice, so this allows 200 pauses of 100 ms, about 20 s plus
  // the time of the requests. A living server answers the anonymous GET with 401, so only a status
  // of 0 ends the loop early.
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = Http("GET", url, "").status == 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended) << "the server of the dead test process still answers at " << url;
}

}  // namespace
