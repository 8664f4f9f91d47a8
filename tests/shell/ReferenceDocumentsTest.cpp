// The reference documents a fresh database gets at start-up: the standard
// colours and the default scoring sheet are stored where they are missing and
// never replace what the user keeps.
#include <gtest/gtest.h>

#include "couch/CouchErrors.h"
#include "documents/ConfigDesign.h"
#include "shell/service/ReferenceDocuments.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

class ReferenceDocumentsTest : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    for (const char* db : {"velmora-colors", "velmora-central"})
      if (client->IsDatabaseAvailable(db)) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
  }
};

TEST_F(ReferenceDocumentsTest, StandardColoursFillWhatIsMissingOnly) {
  const TJson shipped = ShippedStandardColors();
  ASSERT_FALSE(shipped.empty());
  // The database is made when missing.
  client->DeleteDatabase("velmora-colors");
  EXPECT_EQ(InstallStandardColors(*client), static_cast<int>(shipped.size()));
  EXPECT_EQ(InstallStandardColors(*client), 0);

  // A colour the user changed stays; a deleted one comes back.
  TJson cyan = client->GetDocument("velmora-colors", "cyan");
  cyan["lab"]["target"] = {54, -36, -49};
  client->SaveDocument("velmora-colors", cyan);
  const TJson paper = client->GetDocument("velmora-colors", "paper");
  client->DeleteDocument("velmora-colors", "paper", paper["_rev"].get<std::string>());
  EXPECT_EQ(InstallStandardColors(*client), 1);
  EXPECT_EQ(client->GetDocument("velmora-colors", "cyan")["lab"]["target"], TJson::parse("[54,-36,-49]"));
  EXPECT_EQ(client->GetDocument("velmora-colors", "paper")["lab"]["target"], TJson::parse("[95,0,-2]"));
}

TEST_F(ReferenceDocumentsTest, TheDefaultScoringSheetComesOnlyWhenThereIsNone) {
  // The user's own sheet: none is added.
  TJson strict = {{"_id", "scoring_Strict"}, {"type", "scoring-sheet"}, {"name", "Strict"}};
  client->SaveDocument("velmora-central", strict);
  EXPECT_FALSE(InstallDefaultScoringSheet(*client));
  EXPECT_FALSE(client->IsDocumentAvailable("velmora-central", "scoring_Standard"));

  client->DeleteDocument("velmora-central", "scoring_Strict", client->GetDocumentRevision("velmora-central", "scoring_Strict"));
  EXPECT_TRUE(InstallDefaultScoringSheet(*client));
  const TJson standard = client->GetDocument("velmora-central", "scoring_Standard");
  EXPECT_EQ(standard["type"], "scoring-sheet");
  EXPECT_EQ(standard["name"], "Standard");
  EXPECT_EQ(standard["color_codes"], TJson::parse("[68,58,0]"));
  EXPECT_EQ(standard["cmyk_deltae"]["values"], TJson::parse("[5,3,0]"));
  EXPECT_EQ(standard["sheet_consistency"]["enabled"], false);
  EXPECT_FALSE(InstallDefaultScoringSheet(*client));
}

}  // namespace
}  // namespace vel
