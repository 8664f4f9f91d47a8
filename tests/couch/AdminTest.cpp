// Bulk saves, replication, users and log-in against the development database
// server.
#include <gtest/gtest.h>

#include "couch/CouchErrors.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using CouchAdmin = test::CouchFixture;

// The server judges each document of a bulk save by itself, so one refusal does not undo the
// others. The client has to report it as an exception all the same, after the rest is stored.
TEST_F(CouchAdmin, BulkSaveReportsRefusedDocumentsAfterSavingTheRest) {
  const std::string db = NewDatabase();
  TJson first{{"_id", "taken"}};
  client->SaveDocument(db, first);
  // EXPECT_THROW cannot look at the message, hence the try block with a failure noted right after
  // the call.
  try {
    client->SaveBulk(db, TJson::array({TJson{{"_id", "taken"}}, TJson{{"_id", "fresh"}}, TJson{{"_id", "new"}}}));
    ADD_FAILURE() << "a conflicting bulk save succeeded";
  } catch (const ECouchError_Conflict& e) {
    EXPECT_EQ(std::string(e.what()), "Conflict: " + db + "/_bulk_docs taken");
  }
  EXPECT_TRUE(client->IsDocumentAvailable(db, "fresh"));
  EXPECT_TRUE(client->IsDocumentAvailable(db, "new"));

  // A validation function in a design document runs for every later write to its database. The
  // text it throws comes back in the exception, followed by the id of the refused document:
  // "locked (l1)".
  TJson guard{{"_id", "_design/guard"},
              {"validate_doc_update", "function (doc) { if (doc.locked) { throw({forbidden: 'locked'}); } }"}};
  client->SaveDocument(db, guard);
  try {
    client->SaveBulk(db, TJson::array({TJson{{"_id", "l1"}, {"locked", true}}, TJson{{"_id", "ok1"}}}));
    ADD_FAILURE() << "a refused bulk save succeeded";
  } catch (const ECouchError_Forbidden& e) {
    EXPECT_EQ(std::string(e.what()), "locked (l1)");
  }
  EXPECT_TRUE(client->IsDocumentAvailable(db, "ok1"));

  // Nothing is sent for no documents (the database does not even exist).
  EXPECT_NO_THROW(client->SaveBulk("no-such-db", TJson::array()));
}

// The target database is not created here, yet it holds the three documents after the first call.
// With 0 as the fifth argument the call returns false instead of throwing, while "a,b" as the last
// one raises an exception.
TEST_F(CouchAdmin, ReplicateBetweenTwoDatabases) {
  const std::string source = NewDatabase();
  for (const char* id : {"a", "b", "c"}) {
    TJson doc{{"_id", id}};
    client->SaveDocument(source, doc);
  }
  EXPECT_TRUE(client->Replicate(source, source + "-copy", false, true, 2, ""));
  EXPECT_EQ(client->GetDatabaseInfo(source + "-copy").value("doc_count", 0), 3);
  EXPECT_FALSE(client->Replicate(source, source + "-none", false, true, 0, ""));
  EXPECT_THROW(client->Replicate(source, source + "-bad", false, true, 1, "a,b"), EGeneralError);
}

// User accounts belong to the whole server, not to a database of this test, so names used here
// must not be expected absent by another test.
TEST_F(CouchAdmin, UsersAndLogIn) {
  client->CreateUser(TJson{{"name", "alice"}, {"password", "s3cret"}});
  EXPECT_TRUE(client->AuthenticateUser("alice", "s3cret"));
  try {
    client->AuthenticateUser("alice", "wrong");
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.StatusCode(), 401);
  }

  // No password: the default user password of the settings.
  client->CreateUser(TJson{{"name", "bob"}, {"roles", {"operator"}}});
  // An empty password stands for the default at log-in as well as at creation.
  EXPECT_TRUE(client->AuthenticateUser("bob", ""));

  const TJson users = client->GetAllUsers();
  ASSERT_TRUE(users.contains("alice"));
  ASSERT_TRUE(users.contains("bob"));
  EXPECT_EQ(users["alice"].value("_id", ""), "org.couchdb.user:alice");
  EXPECT_EQ(users["alice"].value("type", ""), "user");
  // Alice was created without roles; the stored user must still carry an empty list.
  EXPECT_EQ(users["alice"]["roles"], TJson::array());
  EXPECT_EQ(users["bob"]["roles"], TJson::array({"operator"}));
}

TEST_F(CouchAdmin, NoDefaultUserPasswordRefusesUsersWithoutOne) {
  // The settings are global. The next test gets its default password back because the fixture's
  // SetUp sets them anew.
  test::UseDatabasePassword(test::TestDbServer::Shared().Password(), "");
  // A client built after the change, so the test holds whether the settings are read at
  // construction or at the call.
  TCouchDBIndy indy(test::TestDbServer::Shared().Url());
  EXPECT_THROW(indy.CreateUser(TJson{{"name", "carol"}}), EGeneralError);
  EXPECT_THROW(indy.AuthenticateUser("carol", ""), EGeneralError);
  // The refusal must leave no half-made account behind.
  EXPECT_EQ(indy.GetAllUsers().count("carol"), 0u);
}

}  // namespace
}  // namespace vel
