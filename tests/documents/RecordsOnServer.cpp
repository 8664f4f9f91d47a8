// Records read from documents stored on the development server and written
// back: members that another program version or a peer added survive.
#include <gtest/gtest.h>

#include <string>

#include "common/Json.h"
#include "documents/ConfigDocs.h"
#include "documents/JsonWriter.h"
#include "documents/PressDoc.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using RecordsOnServer = test::CouchFixture;

TEST_F(RecordsOnServer, UndeclaredMembersSurviveAReadAndWriteBack) {
  const std::string db = NewDatabase();
  TJson stored = TJson::parse(R"({
    "_id": "config-common", "language": "de", "press": "press_4",
    "peer_settings": {"units": "mm", "shift": [1, 2]}, "version": 7
  })");
  client->SaveDocument(db, stored);

  const TJson read = client->GetDocument(db, "config-common");
  TConfigDoc config = FromJson<TConfigDoc>(read);
  EXPECT_EQ(config.press, "press_4");
  config.press = "press_5";
  TJson written = ToJson(config);
  client->SaveDocument(db, written);

  // Written: the record's own members, then the others in their stored order.
  TJson expected = TJson::parse(R"({
    "_id": "config-common", "_rev": "", "press": "press_5",
    "language": "de", "peer_settings": {"units": "mm", "shift": [1, 2]}, "version": 7
  })");
  expected["_rev"] = read["_rev"];
  EXPECT_EQ(WriteJson(written), WriteJson(expected));

  const TJson reread = client->GetDocument(db, "config-common");
  EXPECT_EQ(reread["_rev"].get<std::string>().substr(0, 2), "2-");
  expected["_rev"] = reread["_rev"];
  EXPECT_EQ(test::Unordered(reread), test::Unordered(expected));
}

// A document without members of its own kind reads and writes as before.
TEST_F(RecordsOnServer, DocumentWithoutUndeclaredMembersIsWrittenUnchanged) {
  const std::string db = NewDatabase();
  TPressDoc press;
  press._id = "press_4";
  press.name = "XL 4";
  press.number_of_units = 4;
  press.unit_nonperfecting.resize(4);
  TJson first = ToJson(press);
  press._rev = client->SaveDocumentRev(db, first);

  const TPressDoc read = FromJson<TPressDoc>(client->GetDocument(db, "press_4"));
  EXPECT_EQ(WriteJson(read), WriteJson(press));
}

}  // namespace
}  // namespace vel
