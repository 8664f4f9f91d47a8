// Attachments, files fetched by URL, COPY and the changes feed against the
// development database server.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "couch/CouchErrors.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a directory for its files, a small PNG to attach and an empty database.
class CouchAttachments : public test::CouchFixture {
 protected:
  void SetUp() override {
    // Comes first because it creates the client that NewDatabase needs below.
    CouchFixture::SetUp();
    // The process id keeps test runs side by side apart. Tests within one process reuse the name,
    // which works because TearDown removes the directory after each.
    dir = fs::temp_directory_path() / ("couch-att-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A 3 x 2 RGBA image.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    unsigned char pixels[3 * 2 * 4];
    // The 24 bytes run from 0 to 230 in steps of 10, so the cast loses nothing.
    for (unsigned i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<unsigned char>(i * 10);
    pngPath = (dir / "patch.png").string();
    // A failure here ends SetUp before the database exists; GoogleTest then skips the test body
    // but still runs TearDown.
    ASSERT_TRUE(png_image_write_to_file(&image, pngPath.c_str(), 0, pixels, 0, nullptr));
    db = NewDatabase();
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::string pngPath, db;
};

TEST_F(CouchAttachments, SavedAttachmentIsReadBackAsFileAndAsImage) {
  TJson doc{{"_id", "sheet 1"}};
  const std::string rev = client->SaveDocumentRev(db, doc);
  const std::string newRev = client->SaveAttachment(db, "sheet 1", rev, pngPath, "scan 1.png");
  // The number before the dash counts revisions: saving the document made 1, attaching the file
  // made 2.
  EXPECT_EQ(newRev.substr(0, 2), "2-");

  TJson stored = client->GetDocument(db, "sheet 1");
  ASSERT_TRUE(stored["_attachments"].contains("scan 1.png"));
  // A stub describes the attachment without its content.
  EXPECT_TRUE(stored["_attachments"]["scan 1.png"].value("stub", false));

  // Saving the document again keeps the attachment it carries as a stub.
  stored["note"] = "checked";
  // The server drops attachments that a new revision does not mention, so the stub must survive
  // the trip through the client.
  client->SaveDocument(db, stored);
  EXPECT_TRUE(client->GetDocument(db, "sheet 1")["_attachments"].contains("scan 1.png"));

  // GetPng takes a path below the server address, already percent-encoded. SaveAttachmentFromHTTP
  // gets a full URL with plain spaces and has to cope with them.
  const std::string url = db + "/sheet%201/scan%201.png";
  const fs::path fetched = dir / "fetched.png";
  EXPECT_TRUE(client->SaveAttachmentFromHTTP(test::TestDbServer::Shared().Url() + db + "/sheet 1/scan 1.png",
                                             fetched.string()));
  EXPECT_EQ(ReadBytes(fetched), ReadBytes(pngPath));

  const fs::path decoded = dir / "decoded.png";
  // Only the image size is compared for this file, not its bytes, so the test does not demand an
  // identical encoding.
  EXPECT_TRUE(client->GetPng(url, decoded.string()));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, decoded.c_str()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // Only the header was read, so the reader's memory has to be released by hand.
  png_image_free(&image);

  EXPECT_FALSE(client->GetPng(db + "/sheet%201/missing.png", (dir / "missing.png").string()));
  // A failed fetch must not leave an empty or partial file.
  EXPECT_FALSE(fs::exists(dir / "missing.png"));
  EXPECT_FALSE(client->SaveAttachmentFromHTTP(test::TestDbServer::Shared().Url() + db + "/nothing/x.png",
                                              (dir / "x.png").string()));
}

// The same PNG is sent under four names, so the stored type can only follow from the name.
// "logo.JPEG" shows that upper case counts too.
TEST_F(CouchAttachments, AnAttachmentIsStoredWithTheTypeOfItsName) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {{"logo.png", "image/png"},
                        {"logo.jpg", "image/jpeg"},
                        {"logo.JPEG", "image/jpeg"},
                        {"notes.bin", "application/octet-stream"}};
  TJson doc{{"_id", "logo"}};
  std::string rev = client->SaveDocumentRev(db, doc);
  // Each save makes a new revision, which the next save has to name or be refused as a conflict.
  for (const Case& c : cases) rev = client->SaveAttachment(db, "logo", rev, pngPath, c.name);
  const TJson stored = client->GetDocument(db, "logo")["_attachments"];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(stored.contains(c.name)) << stored;
    EXPECT_EQ(stored[c.name].value("content_type", ""), c.type);
  }
}

// Server refusals and local file errors must reach the caller as the same exception type, with a
// common start to the message.
TEST_F(CouchAttachments, AttachmentFailuresAreWrapped) {
  TJson doc{{"_id", "sheet"}};
  const std::string rev = client->SaveDocumentRev(db, doc);
  // This moves the document on to its second revision and so makes rev stale for the first case.
  client->SaveAttachment(db, "sheet", rev, pngPath, "a.png");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {rev, pngPath},                                // a stale revision
      {"", (dir / "no-such-file.png").string()}};  // no file
  for (const auto& [revision, file] : cases) {
    try {
      client->SaveAttachment(db, "sheet", revision, file, "b.png");
      ADD_FAILURE() << "saved with revision '" << revision << "' from " << file;
    } catch (const EGeneralError& e) {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Cannot save attachment: ", 0), 0u) << e.what();
    }
  }
}

TEST_F(CouchAttachments, CopyDocument) {
  TJson doc{{"_id", "source"}, {"v", 1}};
  client->SaveDocument(db, doc);
  EXPECT_TRUE(client->CopyDocument(db, "source", "copy"));
  EXPECT_EQ(client->GetDocument(db, "copy").value("v", 0), 1);
  EXPECT_FALSE(client->CopyDocument(db, "absent", "copy2"));
  // COPY names its target in a request header, which a line break would split in two. The call
  // must fail, and the next line checks that no document was made from the part before the break.
  EXPECT_FALSE(client->CopyDocument(db, "source", "x\r\nX-Injected: 1"));
  EXPECT_FALSE(client->IsDocumentAvailable(db, "x"));
}

TEST_F(CouchAttachments, ChangesFeed) {
  for (const char* id : {"a", "b"}) {
    TJson doc{{"_id", id}, {"keep", std::string(id) == "a"}};
    client->SaveDocument(db, doc);
  }
  TJson filter{{"_id", "_design/f"}, {"filters", {{"kept", "function (doc) { return doc.keep === true; }"}}}};
  client->SaveDocument(db, filter);

  const TJson all = client->WatchChangesFeed(db, "0");
  ASSERT_TRUE(all.contains("results"));
  // The design document counts as a change too: a, b and _design/f.
  EXPECT_EQ(all["results"].size(), 3u);

  // "f/kept" is the filter kept of the design document f. It drops b, whose keep is false, and the
  // design document, which has no such member.
  const TJson kept = client->WatchChangesFeedExtended(db, "0", "normal", "f/kept", true, 3000);
  ASSERT_EQ(kept["results"].size(), 1u);
  EXPECT_EQ(kept["results"][0]["doc"].value("_id", ""), "a");

  const TJson& seq = all["last_seq"];
  // The sequence may arrive as a string or as a number; dump on a string would add quotes, so only
  // a number goes through it.
  const std::string lastSeq = seq.is_string() ? seq.get<std::string>() : seq.dump();
  // Nothing new: the read time limit ends the long poll.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client->WatchChangesFeedExtended(db, lastSeq, "longpoll", "", false, 300),
               EHttpConnectionError);
  // The wide margin over the 300 ms limit allows for a slow machine, yet still catches a limit
  // that is ignored.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace vel
