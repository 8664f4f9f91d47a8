// Records read from documents stored on the development server and written
// back: members that another program version or a peer added survive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// A press with an attachment that a peer added, read as a record and saved
// in one of the ways the program saves records.
struct AttachmentCase {
  const char* name;
  bool sameDocument;  // written back over the stored document, else saved as a copy
  void (*save)(ICouchDB& client, const std::string& db, TPressDoc& record);
};

class RecordAttachments : public test::CouchFixture, public testing::WithParamInterface<AttachmentCase> {};

TEST_P(RecordAttachments, WrittenBackKeepsThemACopyHasNone) {
  const AttachmentCase& c = GetParam();
  const std::string db = NewDatabase();
  TJson stored = TJson::parse(R"({"_id": "press_4", "name": "XL 4", "number_of_units": 2})");
  const std::string rev = client->SaveDocumentRev(db, stored);
  const std::filesystem::path photo =
      std::filesystem::temp_directory_path() / ("press-photo-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(photo) << "photo";
  client->SaveAttachment(db, "press_4", rev, photo.string(), "photo.txt");
  std::filesystem::remove(photo);

  TPressDoc press = FromJson<TPressDoc>(client->GetDocument(db, "press_4"));
  press.name = "XL 4 new";
  const std::string target = c.sameDocument ? db : NewDatabase();
  c.save(*client, target, press);

  const TJson saved = client->GetDocument(target, "press_4");
  EXPECT_EQ(saved.value("name", ""), "XL 4 new");
  EXPECT_EQ(saved.contains("_attachments") && saved["_attachments"].contains("photo.txt"), c.sameDocument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordAttachments,
    testing::Values(
        AttachmentCase{"asJson", true,
                       [](ICouchDB& client, const std::string& db, TPressDoc& press) {
                         TJson json = ToJson(press);
                         client.SaveDocument(db, json);
                       }},
        AttachmentCase{"asText", true,
                       [](ICouchDB& client, const std::string& db, TPressDoc& press) {
                         client.SaveDocumentText(db, press._id, WriteDocumentJson(press));
                       }},
        AttachmentCase{"recordCopy", false,
                       [](ICouchDB& client, const std::string& db, TPressDoc& press) {
                         press._rev = "";
                         TJson json = ToJson(press);
                         client.SaveDocument(db, json);
                       }},
        // The JSON of the stored record, its revision taken off, among the
        // documents of a new database.
        AttachmentCase{"jsonCopyInBulk", false,
                       [](ICouchDB& client, const std::string& db, TPressDoc& press) {
                         TJson json = ToJson(press);
                         json.erase("_rev");
                         client.SaveBulk(db, TJson::array({json}));
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
