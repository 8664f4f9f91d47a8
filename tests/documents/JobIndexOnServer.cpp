// A job index document read and written again through its record keeps the
// preview images stored on the development server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "documents/JobIndexDoc.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

class JobIndexOnServer : public test::CouchFixture {};

TEST_F(JobIndexOnServer, RewriteKeepsThePreviews) {
  const std::string db = NewDatabase();
  TJobIndexDoc index;
  index._id = "Job A";
  index.db_name = "job_2024-03-01-10-00-00";
  TJson doc = ToJson(index);
  // A fresh index has no stored preview, so this must drop the whole "_attachments" member before
  // the first save.
  TJobIndexDoc::ExtractInvalidAttachments(doc);
  EXPECT_FALSE(doc.contains("_attachments"));
  const std::string rev = client->SaveDocumentRev(db, doc);

  const auto file = std::filesystem::temp_directory_path() / ("vel_preview_" + std::to_string(::getpid()) + ".png");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // upload names the file.
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n preview", 17);
  client->SaveAttachment(db, "Job A", rev, file.string(), "front.png");
  std::filesystem::remove(file);
  const TJson before = client->GetDocument(db, "Job A")["_attachments"]["front.png"];

  // Read only after the upload: the record then carries the stub that CouchDB returns in place of
  // the image data.
  TJobIndexDoc read = FromJson<TJobIndexDoc>(client->GetDocument(db, "Job A"));
  EXPECT_TRUE(read._attachments.front.stub);
  read.current_scoring = 81;
  read.current_scoring_color = "success";
  TJson rewritten = ToJson(read);
  // The stub of front.png has to survive this call, because CouchDB deletes an attachment that a
  // new revision no longer lists.
  TJobIndexDoc::ExtractInvalidAttachments(rewritten);
  client->SaveDocument(db, rewritten);

  const TJson stored = client->GetDocument(db, "Job A");
  EXPECT_EQ(stored["current_scoring"], 81);
  ASSERT_TRUE(stored.contains("_attachments"));
  EXPECT_EQ(test::Unordered(stored["_attachments"]), test::Unordered(TJson{{"front.png", before}}));
}

}  // namespace
}  // namespace vel
