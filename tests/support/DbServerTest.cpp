// The development database server that the other tests run against: it starts
// on a free port, answers plain HTTP with the admin account, refuses others,
// and several test processes can each run one at the same time.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestDbServer.h"

namespace {

struct Reply {
  long status = 0;
  std::string body;
};

size_t Collect(char* p, size_t s, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(p, s * n);
  return s * n;
}

Reply Http(const std::string& method, const std::string& url, const std::string& userpwd,
           const std::string& body = {}) {
  Reply r;
  CURL* c = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (!userpwd.empty()) curl_easy_setopt(c, CURLOPT_USERPWD, userpwd.c_str());
  if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return r;
}

TEST(DevelopmentDbServer, CreatesDatabaseAndDocumentOverPlainHttp) {
  vel::test::TestDbServer server;
  const std::string admin = server.User() + ":" + server.Password();

  EXPECT_EQ(Http("PUT", server.Url() + "jobs", admin).status, 201);
  EXPECT_EQ(Http("PUT", server.Url() + "jobs", admin).status, 412);  // exists already
  Reply saved = Http("PUT", server.Url() + "jobs/doc1", admin, R"({"name":"A"})");
  EXPECT_EQ(saved.status, 201) << saved.body;
  Reply read = Http("GET", server.Url() + "jobs/doc1", admin);
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("\"name\":\"A\""), std::string::npos) << read.body;

  // Only the admin account may create databases; the server survives asking.
  EXPECT_EQ(Http("PUT", server.Url() + "other", "").status, 401);
  EXPECT_EQ(Http("PUT", server.Url() + "other", server.User() + ":wrong").status, 401);
  EXPECT_EQ(Http("GET", server.Url(), "").status, 200);
}

TEST(DevelopmentDbServer, TwoServersRunSideBySideAndStopCleanly) {
  vel::test::TestDbServer a;
  vel::test::TestDbServer b;
  EXPECT_NE(a.Port(), b.Port());
  EXPECT_EQ(Http("PUT", a.Url() + "only_in_a", a.User() + ":" + a.Password()).status, 201);
  EXPECT_EQ(Http("GET", b.Url() + "only_in_a", b.User() + ":" + b.Password()).status, 404);
  a.Stop();
  EXPECT_EQ(Http("GET", a.Url(), "").status, 0);  // nothing answers any more
  a.Start();
  EXPECT_EQ(Http("GET", a.Url(), "").status, 200);
}

}  // namespace
