// Views, shows, lists and update handlers against the development database
// server.
#include <gtest/gtest.h>

#include "couch/CouchErrors.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

// Gives each test a design document t and four documents: d0 to d3 with the types a, a, b, c and n
// from 1 to 4. The view's keys are [type, n], so d1 appears under ["a",2]. The design document has
// no type and stays out of the view.
class CouchDesign : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    TJson design{
        {"_id", "_design/t"},
        {"views",
         {{"by_type", {{"map", "function (doc) { if (doc.type) { emit([doc.type, doc.n], doc.n); } }"},
                       {"reduce", "_sum"}}}}},
        {"shows",
         {{"echo", "function (doc, req) { return {body: JSON.stringify({id: doc ? doc._id : null, "
                   "q: req.query.q ? String(req.query.q) : null})}; }"},
          {"xml", "function (doc, req) { return {body: '<doc id=\"' + (doc ? doc._id : '') + '\"/>', "
                  "headers: {'Content-Type': 'text/xml'}}; }"}}},
        {"lists",
         {{"keys", "function (head, req) { var row, keys = []; while ((row = getRow())) { keys.push(row.key); } "
                   "return JSON.stringify({keys: keys}); }"}}},
        {"updates",
         {{"count", "function (doc, req) { if (!doc) { doc = {_id: req.id || req.uuid}; } "
                    "doc.count = (doc.count || 0) + 1; return [doc, JSON.stringify({count: doc.count})]; }"}}},
    };
    client->SaveDocument(db, design);
    const char* types[] = {"a", "a", "b", "c"};
    for (int i = 0; i < 4; ++i) {
      TJson doc{{"_id", "d" + std::to_string(i)}, {"type", types[i]}, {"n", i + 1}};
      client->SaveDocument(db, doc);
    }
  }
  std::string db;
};

// Parameters added with AddQueryParam go with the next request only and are then gone, which is
// why "reduce" is set again before each unreduced query.
TEST_F(CouchDesign, ViewsWithTheQueryOptionsInUse) {
  using test::Unordered;
  // Without grouping, _sum folds all rows into one: 1 + 2 + 3 + 4 = 10 under a null key.
  EXPECT_EQ(Unordered(client->GetView(db, "t", "by_type")), Unordered(R"([{"key":null,"value":10}])"));

  // Level 1 groups by the first key element alone: a gives 1 + 2 = 3, b gives 3, c gives 4.
  client->AddQueryParam("group_level", "1");
  EXPECT_EQ(Unordered(client->GetView(db, "t", "by_type")),
            Unordered(R"([{"key":["a"],"value":3},{"key":["b"],"value":3},{"key":["c"],"value":4}])"));

  // Full grouping compares whole keys; all four differ, so none are merged.
  client->AddQueryParam("group", "true");
  EXPECT_EQ(client->GetView(db, "t", "by_type").size(), 4u);

  // The server refuses include_docs on a reduced view.
  client->AddQueryParam("reduce", "false");
  client->AddQueryParam("startkey", WriteJson(TJson::array({"a", 2})));
  // Objects sort after numbers and strings in view keys, so ["b",{}] lies behind every ["b",n].
  // The range from ["a",2] holds d1 and d2.
  client->AddQueryParam("endkey", WriteJson(TJson::array({"b", TJson::object()})));
  client->AddQueryParam("include_docs", "true");
  const TJson range = client->GetView(db, "t", "by_type");
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[0]["doc"].value("_id", ""), "d1");
  EXPECT_EQ(range[1]["doc"].value("_id", ""), "d2");

  client->AddQueryParam("reduce", "false");
  // Reading from the end, the first row is the highest key, ["c",4]. It lies outside the range
  // above, so the earlier startkey and endkey must be gone.
  client->AddQueryParam("descending", "true");
  client->AddQueryParam("limit", "1");
  // This allows an answer from the index as it stands, which the queries above have already
  // brought up to date.
  client->AddQueryParam("stale", "ok");
  const TJson last = client->GetView(db, "t", "by_type");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].value("id", ""), "d3");

  client->AddQueryParam("reduce", "false");
  // Rows come back in the order of the keys asked for, so d2 is first although ["b",3] sorts after
  // ["a",1].
  client->AddQueryParam("keys", WriteJson(TJson::array({TJson::array({"b", 3}), TJson::array({"a", 1})})));
  const TJson byKeys = client->GetView(db, "t", "by_type");
  ASSERT_EQ(byKeys.size(), 2u);
  EXPECT_EQ(byKeys[0].value("id", ""), "d2");

  client->AddQueryParam("reduce", "false");
  const TJson posted =
      client->PostView(db, "t", "by_type", TJson{{"keys", TJson::array({TJson::array({"c", 4})})}});
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].value("id", ""), "d3");

  client->RefreshStaleView(db, "t", "by_type");
  // Nothing may be left over that would slip into the next request.
  EXPECT_EQ(client->GetQueryParams(), "");
  EXPECT_THROW(client->GetView(db, "t", "missing"), ECouchError_NotFound);
}

TEST_F(CouchDesign, ShowsAndLists) {
  EXPECT_EQ(client->GetShow(db, "t", "echo", "d1"), TJson::parse(R"({"id":"d1","q":null})"));
  // An empty id runs the show function without a document, which echo reports as a null id.
  EXPECT_EQ(client->GetShow(db, "t", "echo", ""), TJson::parse(R"({"id":null,"q":null})"));
  // The space has to be encoded on the way out for the server to read back "x y".
  client->AddQueryParam("q", "x y");
  EXPECT_EQ(client->GetShow(db, "t", "echo", "d2"), TJson::parse(R"({"id":"d2","q":"x y"})"));
  // PostShow returns the body as text, where GetShow parses it. The null q also shows that the
  // parameter above was not sent again.
  EXPECT_EQ(client->PostShow(db, "t", "echo", "d3", TJson::object()), R"({"id":"d3","q":null})");
  EXPECT_EQ(client->PostShowXML(db, "t", "xml", "d0", TJson::object()), R"(<doc id="d0"/>)");
  EXPECT_EQ(client->GetXml(db + "/_design/t/_show/xml/d1"), R"(<doc id="d1"/>)");

  // The list function collects the keys of the rows it is fed; with the reduction on, it would see
  // a single row with a null key.
  client->AddQueryParam("reduce", "false");
  EXPECT_EQ(client->GetList(db, "t", "keys", "by_type"),
            TJson::parse(R"({"keys":[["a",1],["a",2],["b",3],["c",4]]})"));
  client->AddQueryParam("reduce", "false");
  EXPECT_EQ(client->PostList(db, "t", "keys", "by_type", TJson{{"keys", TJson::array({TJson::array({"b", 3})})}}),
            TJson::parse(R"({"keys":[["b",3]]})"));
  EXPECT_EQ(client->GetDesignDocument(db, "t").value("_id", ""), "_design/t");
}

TEST_F(CouchDesign, UpdateHandlersReportTheNewRevision) {
  const std::string rev = client->UpdateDocument(db, "t", "count", "d1", TJson::object());
  EXPECT_EQ(rev.substr(0, 2), "2-");
  EXPECT_EQ(client->GetDocumentRevision(db, "d1"), rev);
  // The first update stored a count of 1, so this one yields 2. Here the handler's own answer is
  // returned instead of the revision.
  EXPECT_EQ(client->UpdateDocumentAndReturn(db, "t", "count", "d1", TJson::object()), (TJson{{"count", 2}}));
  // A document the handler creates.
  EXPECT_FALSE(client->UpdateDocument(db, "t", "count", "fresh", TJson::object()).empty());
  // With no document stored, the handler makes one from the requested id and counts up from 0.
  EXPECT_EQ(client->GetDocument(db, "fresh").value("count", 0), 1);
}

}  // namespace
}  // namespace vel
