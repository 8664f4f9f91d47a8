// Databases, documents, revisions and the failure mapping against the
// development database server.
#include <gtest/gtest.h>

#include "couch/CouchErrors.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using CouchDocuments = test::CouchFixture;

template <typename E, typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another exception: " << e.what();
    return {};
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

TEST_F(CouchDocuments, DatabaseLifecycle) {
  const std::string db = NewDatabase();
  EXPECT_EQ(MessageOf<ECouchError_DbExists>([&] { client->CreateDatabase(db); }), "Database exists: " + db);
  EXPECT_TRUE(client->IsDatabaseAvailable(db));
  EXPECT_EQ(client->GetDatabaseInfo(db).value("doc_count", -1), 0);
  EXPECT_NE(client->GetAllDBs().dump().find("\"" + db + "\""), std::string::npos);
  EXPECT_TRUE(client->CompactDatabase(db));

  EXPECT_TRUE(client->DeleteDatabase(db));
  EXPECT_FALSE(client->IsDatabaseAvailable(db));
  EXPECT_EQ(MessageOf<ECouchError_NotFound>([&] { client->GetDatabaseInfo(db); }), "Resource not found: " + db);
}

TEST_F(CouchDocuments, DocumentsWithAnyIdRoundTrip) {
  const std::string db = NewDatabase();
  for (const std::string id : {"plain", "a b/c", "\xC3\xA9t\xC3\xA9", "50% + more&x=1"}) {
    TJson doc{{"_id", id}, {"text", "caf\xC3\xA9"}};
    const TJson saved = client->SaveDocument(db, doc);
    ASSERT_EQ(saved.value("id", ""), id);
    const std::string rev = saved.value("rev", "");
    EXPECT_TRUE(client->IsDocumentAvailable(db, id)) << id;
    EXPECT_EQ(client->GetDocumentRevision(db, id), rev) << id;
    const TJson read = client->GetDocument(db, id);
    EXPECT_EQ(read.value("text", ""), "caf\xC3\xA9");
    EXPECT_EQ(read.value("_rev", ""), rev);
  }
  EXPECT_FALSE(client->IsDocumentAvailable(db, ""));
  EXPECT_FALSE(client->IsDocumentAvailable(db, "missing"));
  EXPECT_EQ(client->GetDocumentRevision(db, "missing"), "");
  EXPECT_EQ(MessageOf<ECouchError_NotFound>([&] { client->GetDocument(db, "a b/c2"); }),
            "Resource not found: " + db + "/a%20b%2Fc2");
}

// The revision of every kind of document, without reading a body; deleted
// and missing ones have none.
TEST_F(CouchDocuments, RevisionOfEachKindOfDocument) {
  const std::string db = NewDatabase();
  TJson plain{{"_id", "a b/c"}, {"text", std::string(200000, 'x')}};
  TJson design{{"_id", "_design/views"}, {"views", TJson::object()}};
  TJson local{{"_id", "_local/checkpoint"}, {"seq", 4}};
  TJson gone{{"_id", "gone"}};
  const std::string plainRev = client->SaveDocumentRev(db, plain);
  const std::string designRev = client->SaveDocumentRev(db, design);
  const std::string localRev = client->SaveDocumentRev(db, local);
  ASSERT_TRUE(client->DeleteDocument(db, "gone", client->SaveDocumentRev(db, gone)));
  const struct {
    std::string db, id, rev;
  } cases[] = {{db, "a b/c", plainRev},       {db, "_design/views", designRev}, {db, "_local/checkpoint", localRev},
               {db, "gone", ""},              {db, "missing", ""},              {"no_such_db", "a b/c", ""}};
  for (const auto& c : cases) EXPECT_EQ(client->GetDocumentRevision(c.db, c.id), c.rev) << c.db << " " << c.id;
  EXPECT_FALSE(plainRev.empty());
  EXPECT_FALSE(localRev.empty());
}

TEST_F(CouchDocuments, StaleRevisionIsAConflictNamingTheDocumentNotTheBody) {
  const std::string db = NewDatabase();
  TJson doc{{"_id", "job"}, {"n", 1}};
  const std::string rev1 = client->SaveDocumentRev(db, doc);
  TJson second{{"_id", "job"}, {"_rev", rev1}, {"n", 2}};
  client->SaveDocumentRev(db, second);

  TJson stale{{"_id", "job"}, {"_rev", rev1}, {"password", "hunter2"}};
  const std::string message = MessageOf<ECouchError_Conflict>([&] { client->SaveDocument(db, stale); });
  EXPECT_EQ(message, "Conflict: " + db + " job");
  // An empty revision of an existing id is a new document with a taken id.
  TJson again{{"_id", "job"}, {"_rev", ""}};
  EXPECT_THROW(client->SaveDocument(db, again), ECouchError_Conflict);
}

TEST_F(CouchDocuments, SavePreparesTheDocumentInPlace) {
  const std::string db = NewDatabase();
  TJson doc{{"_rev", ""},
            {"name", "new"},
            {"_attachments", {{"a.png", {{"content_type", "image/png"}, {"data", "iVBORw0KGgo="}}}}}};
  const TJson saved = client->SaveDocument(db, doc);
  EXPECT_FALSE(doc.contains("_rev"));
  EXPECT_FALSE(doc.contains("_attachments"));
  const TJson read = client->GetDocument(db, saved.value("id", ""));
  EXPECT_EQ(read.value("name", ""), "new");
  EXPECT_FALSE(read.contains("_attachments"));
}

TEST_F(CouchDocuments, DeleteLooksUpTheRevisionWhenNoneIsGiven) {
  const std::string db = NewDatabase();
  TJson a{{"_id", "a"}}, b{{"_id", "b"}};
  client->SaveDocument(db, a);
  const std::string revB = client->SaveDocumentRev(db, b);

  EXPECT_TRUE(client->DeleteDocument(db, "a", ""));
  EXPECT_FALSE(client->IsDocumentAvailable(db, "a"));
  EXPECT_TRUE(client->DeleteDocument(db, "b", revB));
  EXPECT_FALSE(client->IsDocumentAvailable(db, "b"));
  // A missing document: the DELETE goes out with an empty rev and fails.
  try {
    client->DeleteDocument(db, "never", "");
    ADD_FAILURE() << "deleting a missing document succeeded";
  } catch (const ECouchError_NotFound&) {
  } catch (const ECouchError_Conflict&) {
  }
  EXPECT_EQ(client->GetQueryParams(), "");
}

// An empty or blank id would make the path name the database itself: a
// DELETE would remove the whole database, a GET would answer its information.
TEST_F(CouchDocuments, EmptyOrBlankDocumentIdsAreRefusedBeforeAnyRequest) {
  const std::string db = NewDatabase();
  TJson kept{{"_id", "kept"}};
  const std::string rev = client->SaveDocumentRev(db, kept);
  const std::string refused = "No document id given for database \"" + db + "\" (an empty or blank id is refused)";
  const auto pngPath = ::testing::TempDir() + "/blank-id.png";

  for (const std::string id : {"", " ", "\t", " \r\n "}) {
    SCOPED_TRACE("id \"" + id + "\"");
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->DeleteDocument(db, id, rev); }), refused);
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->DeleteDocument(db, id, ""); }), refused);
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->GetDocument(db, id); }), refused);
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->GetDesignDocument(db, id); }), refused);
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->SaveAttachment(db, id, rev, pngPath, "a.png"); }),
              "Cannot save attachment: " + refused);
    TJson doc{{"_id", id}, {"name", "x"}};
    EXPECT_EQ(MessageOf<EGeneralError>([&] { client->SaveDocument(db, doc); }), refused);
    // The operations that answer instead of raising say "no such document".
    EXPECT_FALSE(client->IsDocumentAvailable(db, id));
    EXPECT_EQ(client->GetDocumentRevision(db, id), "");
    EXPECT_FALSE(client->CopyDocument(db, id, "copy"));
    EXPECT_FALSE(client->CopyDocument(db, "kept", id));
  }
  EXPECT_EQ(MessageOf<EGeneralError>([&] { client->DeleteDocument("", "kept", rev); }),
            "No database name given for document \"kept\"");

  // The database and its one document are untouched.
  EXPECT_TRUE(client->IsDatabaseAvailable(db));
  EXPECT_EQ(client->GetDatabaseInfo(db).value("doc_count", -1), 1);
  EXPECT_EQ(client->GetDocumentRevision(db, "kept"), rev);
  EXPECT_EQ(client->GetQueryParams(), "");

  // No request goes out: a client whose server is not there gives the same
  // refusal, not "server is stopped".
  TCouchDBIndy offline("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/");
  EXPECT_EQ(MessageOf<EGeneralError>([&] { offline.DeleteDocument(db, "", rev); }), refused);
  EXPECT_EQ(MessageOf<EGeneralError>([&] { offline.GetDocument(db, " "); }), refused);
}

TEST_F(CouchDocuments, StatusesMapToTheDatabaseExceptions) {
  const std::string db = NewDatabase();
  TJson reserved{{"_id", "_reserved"}};
  EXPECT_EQ(MessageOf<ECouchError_BadRequest>([&] { client->SaveDocument(db, reserved); }), "Bad request: " + db);

  TJson design{{"_id", "_design/guard"},
               {"validate_doc_update",
                "function (doc) { if (doc.locked) { throw({forbidden: 'the document is locked'}); } }"}};
  client->SaveDocument(db, design);
  TJson locked{{"locked", true}};
  EXPECT_EQ(MessageOf<ECouchError_Forbidden>([&] { client->SaveDocument(db, locked); }), "the document is locked");

  // Statuses without a database exception of their own.
  client->SetNewCredentials("", "none", "wrong password");
  try {
    client->GetDatabaseInfo(db);
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.StatusCode(), 401);
  }
}

TEST_F(CouchDocuments, AllDocsWithQueryOptionsAndKeys) {
  const std::string db = NewDatabase();
  for (const char* id : {"a", "b", "c", "d"}) {
    TJson doc{{"_id", id}, {"v", id}};
    client->SaveDocument(db, doc);
  }
  client->AddQueryParam("startkey", WriteJson("b"));
  client->AddQueryParam("endkey", WriteJson("c"));
  client->AddQueryParam("include_docs", "true");
  const TJson range = client->GetAllDocs(db);
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[1]["doc"].value("v", ""), "c");
  EXPECT_EQ(client->GetQueryParams(), "");

  client->AddQueryParam("descending", "true");
  client->AddQueryParam("limit", "1");
  const TJson last = client->GetAllDocs(db);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].value("id", ""), "d");

  const TJson keyed = client->PostAllDocs(db, TJson{{"keys", {"d", "a"}}});
  ASSERT_EQ(keyed.size(), 2u);
  EXPECT_EQ(keyed[0].value("id", ""), "d");
  EXPECT_EQ(keyed[1].value("id", ""), "a");
}

TEST_F(CouchDocuments, CallDatabaseFunctionPutsThePayload) {
  const std::string db = NewDatabase();
  const TJson answer = client->CallDatabaseFunction(db, "settings", TJson{{"theme", "dark"}});
  EXPECT_TRUE(answer.value("ok", false));
  EXPECT_EQ(client->GetDocument(db, "settings").value("theme", ""), "dark");
}

}  // namespace
}  // namespace vel
