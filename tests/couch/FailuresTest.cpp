// Failures the development database server cannot be made to show, answered
// by a scripted server, and a stopped server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "couch/CouchErrors.h"
#include "tests/couch/CouchFixture.h"
#include "tests/couch/ScriptedHttpServer.h"

namespace vel {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;

const std::string kOk = R"({"ok":true,"id":"d","rev":"1-a"})";

class CouchFailures : public ::testing::Test {
 protected:
  void SetUp() override { test::UseDatabasePassword("pw"); }
};

TEST_F(CouchFailures, RequestsCarryTheRootTheAccountAndThePendingParametersOnce) {
  ScriptedHttpServer server({ScriptedReply::Http(200, "{}"), ScriptedReply::Http(200, "{}")});
  std::string root = server.Url();
  root.pop_back();  // stored with its "/" again
  TCouchDBIndy client(root);
  client.AddQueryParam("startkey", "\"x\"");
  client.GetDocument("db", "a b/c");
  client.GetDocument("db", "a b/c");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/db/a%20b%2Fc?startkey=%22x%22");
  EXPECT_EQ(requests[1].target, "/db/a%20b%2Fc");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Basic dmVsbW9yYTpwdw==");  // velmora:pw
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
}

TEST_F(CouchFailures, A500IsAskedAgainOnlyWhenTheRequestChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(ICouchDB&)> call;
    std::vector<int> statuses;
    bool raises;
    size_t requests;
  };
  const Case cases[] = {
      {"GET then 200", [](ICouchDB& c) { c.GetDocument("db", "d"); }, {500, 200}, false, 2},
      {"GET twice 500", [](ICouchDB& c) { c.GetDocument("db", "d"); }, {500, 500}, true, 2},
      {"HEAD", [](ICouchDB& c) { EXPECT_TRUE(c.IsDocumentAvailable("db", "d")); }, {500, 200}, false, 2},
      {"view keys", [](ICouchDB& c) { c.PostView("db", "t", "v", TJson{{"keys", {1}}}); }, {500, 200}, false, 2},
      {"all_docs keys", [](ICouchDB& c) { c.PostAllDocs("db", TJson{{"keys", {"a"}}}); }, {500, 200}, false, 2},
      {"PUT", [](ICouchDB& c) { c.CreateDatabase("db"); }, {500, 200}, true, 1},
      {"save", [](ICouchDB& c) { TJson d{{"a", 1}}; c.SaveDocument("db", d); }, {500, 200}, true, 1},
      {"update", [](ICouchDB& c) { c.UpdateDocument("db", "t", "u", "d", TJson::object()); }, {500, 200}, true, 1},
      {"bulk", [](ICouchDB& c) { c.SaveBulk("db", TJson::array({TJson::object()})); }, {500, 200}, true, 1},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedReply> script;
    for (int status : c.statuses) script.push_back(ScriptedReply::Http(status, status == 200 ? kOk : "{}"));
    ScriptedHttpServer server(script);
    TCouchDBIndy client(server.Url());
    if (c.raises) {
      try {
        c.call(client);
        ADD_FAILURE() << c.name << ": nothing raised";
      } catch (const EHttpError& e) {
        EXPECT_EQ(e.StatusCode(), 500) << c.name;
        EXPECT_EQ(std::string(e.what()), "HTTP/1.1 500 Internal Server Error") << c.name;
      }
    } else {
      EXPECT_NO_THROW(c.call(client)) << c.name;
    }
    EXPECT_EQ(server.Requests().size(), c.requests) << c.name;
  }
}

TEST_F(CouchFailures, AnswerThatIsNotJsonIsAnUnknownDataError) {
  ScriptedHttpServer server({ScriptedReply::Http(200, "<html>proxy</html>")});
  TCouchDBIndy client(server.Url());
  try {
    client.GetDocument("db", "d");
    ADD_FAILURE() << "nothing raised";
  } catch (const EGeneralError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unknown data error: ", 0), 0u) << e.what();
  }
}

// JSON of another shape than the operation expects gives the operation's
// "nothing" (no revision, not logged in), never the JSON library's error.
TEST_F(CouchFailures, AnswerOfAnotherShapeGivesNothing) {
  const auto savedRevision = [](TCouchDBIndy& client) {
    TJson doc = {{"_id", "d"}};
    EXPECT_EQ(client.SaveDocumentRev("db", doc), "");
  };
  const auto loggedIn = [](TCouchDBIndy& client) { EXPECT_FALSE(client.AuthenticateUser("operator", "pw")); };
  struct Case {
    const char* what;
    std::string body;
    std::function<void(TCouchDBIndy&)> check;
  } cases[] = {
      {"saved without a body", "", savedRevision},
      {"saved with a revision that is no text", R"({"ok":true,"id":"d","rev":7})", savedRevision},
      {"saved with an array", "[]", savedRevision},
      {"log-in with \"ok\" as text", R"({"ok":"yes"})", loggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHttpServer server({ScriptedReply::Http(201, c.body)});
    TCouchDBIndy client(server.Url());
    EXPECT_NO_THROW(c.check(client));
  }
}

TEST_F(CouchFailures, DroppedConnectionIsServerOffAndTheClientRecovers) {
  ScriptedHttpServer server({ScriptedReply::Drop(), ScriptedReply::Http(200, R"({"db_name":"db"})")});
  TCouchDBIndy client(server.Url());
  client.AddQueryParam("limit", "1");
  try {
    client.GetDatabaseInfo("db");
    ADD_FAILURE() << "nothing raised";
  } catch (const ECouchError_ServerOff& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Database server is stopped. ", 0), 0u) << e.what();
  }
  EXPECT_EQ(client.GetQueryParams(), "");  // used up by the failed request
  EXPECT_EQ(client.GetDatabaseInfo("db").value("db_name", ""), "db");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/db");
  EXPECT_EQ(requests[1].headers.count("authorization"), 1u);
}

TEST_F(CouchFailures, CredentialsNeverLeaveTheRootServer) {
  ScriptedHttpServer other({ScriptedReply::Http(200, R"({"moved":true})"), ScriptedReply::Http(200, "png")});
  ScriptedHttpServer root(
      {ScriptedReply::Http(302, "", "Location: " + other.Url() + "elsewhere\r\n"), ScriptedReply::Http(200, "png")});
  TCouchDBIndy client(root.Url());
  EXPECT_EQ(client.GetDocument("db", "d").value("moved", false), true);

  const auto file = std::filesystem::temp_directory_path() / ("couch-fetch-" + std::to_string(::getpid()));
  EXPECT_TRUE(client.SaveAttachmentFromHTTP(other.Url() + "a file.png", file.string()));
  EXPECT_TRUE(client.SaveAttachmentFromHTTP(root.Url() + "db/d/a.png", file.string()));
  std::filesystem::remove(file);

  const auto toOther = other.Requests();
  ASSERT_EQ(toOther.size(), 2u);
  EXPECT_EQ(toOther[0].headers.count("authorization"), 0u);
  EXPECT_EQ(toOther[1].target, "/a%20file.png");
  EXPECT_EQ(toOther[1].headers.count("authorization"), 0u);
  const auto toRoot = root.Requests();
  ASSERT_EQ(toRoot.size(), 2u);
  EXPECT_EQ(toRoot[1].headers.count("authorization"), 1u);
}

TEST_F(CouchFailures, NoDatabasePasswordSendsNothing) {
  test::UseDatabasePassword("");
  ScriptedHttpServer server({});
  TCouchDBIndy client(server.Url());
  EXPECT_THROW(client.GetDocument("db", "d"), EGeneralError);
  EXPECT_FALSE(client.IsDatabaseAvailable("db"));
  EXPECT_THROW(client.GetXml("db/d"), EGeneralError);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CouchFailures, CancelReplicationsCancelsEachReplicationAndReportsTheFirstFailure) {
  const std::string tasks = R"([
    {"type":"replication","source":"http://velmora:*****@h:5984/a/","target":"b"},
    {"type":"indexer","database":"a"},
    {"type":"replication","source":"c","target":"http://velmora:*****@h:5984/d/"}])";
  ScriptedHttpServer server(
      {ScriptedReply::Http(200, tasks), ScriptedReply::Http(500, "{}"), ScriptedReply::Http(200, R"({"ok":true})")});
  TCouchDBIndy client(server.Url());
  EXPECT_THROW(client.CancelReplications(), EHttpError);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/_active_tasks");
  EXPECT_EQ(TJson::parse(requests[1].body),
            TJson::parse(R"({"cancel":true,"continuous":true,"create_target":true,
                             "source":"http://velmora:pw@h:5984/a/","target":"b"})"));
  EXPECT_EQ(requests[2].target, "/_replicate");
  EXPECT_EQ(TJson::parse(requests[2].body)["target"], "http://velmora:pw@h:5984/d/");
}

TEST_F(CouchFailures, ReplicateGivesUpAfterItsRetries) {
  std::vector<ScriptedReply> refusals(4, ScriptedReply::Http(500, "{}"));
  ScriptedHttpServer server(refusals);
  TCouchDBIndy client(server.Url());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Replicate("a", "b", true, false, 3, ""));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);  // the cancel and three attempts
  EXPECT_EQ(TJson::parse(requests[0].body).value("cancel", false), true);
  EXPECT_EQ(TJson::parse(requests[3].body),
            TJson::parse(R"({"source":"a","target":"b","continuous":true,"create_target":false})"));
}

TEST_F(CouchFailures, ReplicateSendsTheDocumentIds) {
  struct Case {
    std::string docIds;
    const char* expected;
  };
  const Case cases[] = {{"b", R"(["b"])"}, {"\"a\",\"c\"", R"(["a","c"])"}};
  for (const auto& c : cases) {
    ScriptedHttpServer server({ScriptedReply::Http(404, "{}"), ScriptedReply::Http(200, R"({"ok":true})")});
    TCouchDBIndy client(server.Url());
    EXPECT_TRUE(client.Replicate("a", "b", false, true, 1, c.docIds));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(TJson::parse(requests[1].body)["doc_ids"], TJson::parse(c.expected)) << c.docIds;
  }
}

TEST_F(CouchFailures, DeleteDatabaseTurnsOnlyNotFoundIntoFalse) {
  ScriptedHttpServer server({ScriptedReply::Http(404, R"({"error":"not_found"})"), ScriptedReply::Http(500, "{}")});
  TCouchDBIndy client(server.Url());
  EXPECT_FALSE(client.DeleteDatabase("gone"));
  EXPECT_THROW(client.DeleteDatabase("gone"), EHttpError);
  EXPECT_EQ(server.Requests().size(), 2u);  // a DELETE is not asked again
}

TEST_F(CouchFailures, PurgePostsTheRevisionsOfEachDocument) {
  ScriptedHttpServer server({ScriptedReply::Http(200, R"({"purge_seq":1,"purged":{}})")});
  TCouchDBIndy client(server.Url());
  client.Purge("db", TJson{{"d", {"1-a"}}});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/db/_purge");
  EXPECT_EQ(requests[0].body, R"({"d":["1-a"]})");
}

TEST(CouchServerOff, StoppedServerFailsQuicklyAndTheSameClientWorksAfterARestart) {
  test::TestDbServer server;
  test::UseDatabasePassword(server.Password());
  TCouchDBIndy client(server.Url());
  client.CreateDatabase("jobs");
  server.Stop();

  const auto start = std::chrono::steady_clock::now();
  try {
    client.GetDatabaseInfo("jobs");
    ADD_FAILURE() << "nothing raised";
  } catch (const ECouchError_ServerOff& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("Database server is stopped. ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Database server is stopped. ").size());
  }
  EXPECT_FALSE(client.IsDatabaseAvailable("jobs"));
  EXPECT_EQ(client.GetDocumentRevision("jobs", "d"), "");
  EXPECT_TRUE(client.GetAllDBs().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  server.Start();
  EXPECT_TRUE(client.CreateDatabase("jobs"));
  EXPECT_TRUE(client.IsDatabaseAvailable("jobs"));
}

}  // namespace
}  // namespace vel
