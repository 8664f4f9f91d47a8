// Installing against the development database server: a sound package
// replaces files and a database, deletes its announcement and starts the
// application; a failure in the middle puts everything back as it was.
#include <set>
#include <sys/wait.h>
#include <thread>

#include "couch/CouchErrors.h"
#include "tests/updater/UpdateFixture.h"
#include "couch/CouchBulkLoader.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// The tests lay out an old installation, write a package for it and drive the updater by calling
// its two timer methods directly: tmrProcessTimer does the installation and tmrStartAppTimer then
// starts the application, if there is one to start, and closes the window. Results are read from
// the files, the database server and the captions the view recorded. The fixture's helpers build
// the package, and Names and Documents take pictures of folders and databases that can be compared
// before and after.
constexpr const char* kStub = "#!/bin/sh\necho started > marker.txt\n";
// Fixed revisions in CouchDB's form, a generation number and 32 hex digits. Knowing them in
// advance lets a test see whether documents were loaded as they are or saved anew under another
// revision.
constexpr const char* kRevA = "1-0123456789abcdef0123456789abcdef";
constexpr const char* kRevB = "3-fedcba9876543210fedcba9876543210";

class Install : public UpdateFixture {
 protected:
  // A database with exactly these documents (loaded with their revisions).
  void ResetDatabase(const std::string& name, const TJson& docs) {
    // Dropped and created again so that documents from an earlier test cannot remain beside the
    // given ones.
    couch->DeleteDatabase(name);
    couch->CreateDatabase(name);
    TCouchBulkLoader(TestDbServer::Shared().Url()).Load(name, docs);
  }

  // The documents of a database with their attachments' data, by id.
  std::map<std::string, TJson> Documents(const std::string& name) {
    std::map<std::string, TJson> docs;
    couch->StartQuery();
    couch->AddQueryParam("include_docs", "true");
    // Makes CouchDB send the attachments' content, as base64 text, in place of mere stubs.
    couch->AddQueryParam("attachments", "true");
    for (const auto& row : couch->GetAllDocs(name)) {
      TJson doc = row["doc"];
      // Reduces an attachment to its data. Fields the server keeps beside it, such as the digest,
      // then take no part in comparisons.
      if (doc.contains("_attachments"))
        for (auto& [key, att] : doc["_attachments"].items()) att = TJson{{"data", att["data"]}};
      docs[row["id"].get<std::string>()] = doc;
    }
    return docs;
  }

  // The names in a folder (to see that no temporary file is left behind).
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  // The extra text goes right behind the fourth entry, so it must begin with a comma. The entries
  // cover the three kinds of target: the application folder, a full path in the documents folder,
  // and a database named after its file.
  std::string Manifest(const std::string& extra = "") const {
    return R"({"files": [)"
           R"({"source": "velmora-report", "target": "{app}"},)"
           R"({"source": "readme.txt", "target": "{app}"},)"
           R"({"source": "template.txt", "target": ")" +
           folders.documents + R"(/ZQ/Templates/"},)"
           R"({"source": "velmora-colors.json", "target": "{couch}"})" +
           extra + "]}";
  }

  // Returns the builder unwritten, so a test can still add entries to it.
  ZipBuilder Package(const std::string& manifest) const {
    return ZipBuilder()
        .File("config.json", Config())
        .File("manifest.json", manifest)
        .File("velmora-report", kStub, 0755)
        .File("readme.txt", "read me")
        .File("template.txt", "new template")
        .File("velmora-colors.json",
              TJson{{"docs", {{{"_id", "red"}, {"_rev", kRevB}, {"L", 53.2}}}}}.dump());
  }

  // The program's mode 0750 differs from the 0755 in the package, which makes it visible whose
  // mode survives. There is no readme.txt yet, so a package brings a new file as well as
  // replacements. The old colour has an attachment so that undoing must restore that too.
  void InstallOldVersion() {
    temp.Write("opt/velmora/velmora-report", "#!/bin/sh\nexit 0\n");
    ::chmod(AppProgram().c_str(), 0750);
    temp.Write("home/Documents/ZQ/Templates/template.txt", "old template");
    ResetDatabase("velmora-colors",
                  TJson::array({{{"_id", "old"}, {"_rev", kRevA}, {"name", "Old colour"},
                                 {"_attachments", {{"swatch.png", {{"content_type", "image/png"}, {"data", "iVBORw0KGgo="}}}}}}}));
  }
};

TEST_F(Install, ASoundPackageIsInstalledAnnouncedAndRestarted) {
  InstallOldVersion();
  WritePackage("u-1", Package(Manifest()));
  Announce("u-1");

  auto home = Home("u-1");
  // Runs the whole installation before it returns; no event loop is needed.
  home->tmrProcessTimer();

  EXPECT_EQ(view->captions, (std::vector<std::string>{"Processing update...", "Update installed, restarting..."}));
  EXPECT_EQ(view->progress, 100);
  EXPECT_EQ(Read(AppProgram()), kStub);
  struct stat st {};
  ASSERT_EQ(::stat(AppProgram().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);  // the replaced program keeps its mode
  EXPECT_EQ(Read(folders.app + "/readme.txt"), "read me");
  EXPECT_EQ(Read(folders.documents + "/ZQ/Templates/template.txt"), "new template");
  // The exact set of names: no temporary or backup file is left, and marker.txt is absent because
  // the application has not been started yet.
  EXPECT_EQ(Names(folders.app), (std::set<std::string>{"velmora-report", "readme.txt"}));
  EXPECT_EQ(Names(folders.documents + "/ZQ/Templates"), std::set<std::string>{"template.txt"});

  const auto colors = Documents("velmora-colors");
  // One document only: the database was replaced, not merged, or "old" would still be there.
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors.at("red")["_rev"], kRevB);  // loaded as it was, revision included
  EXPECT_EQ(colors.at("red")["L"], 53.2);

  EXPECT_FALSE(couch->IsDocumentAvailable("velmora-updates", "u-1"));
  // After success the package's folder goes as well, unlike after a failure.
  EXPECT_FALSE(fs::exists(folders.Updates() + "/u-1"));
  EXPECT_EQ(home->AppPath(), AppProgram());

  home->tmrStartAppTimer();
  EXPECT_TRUE(view->closed);
  // Must hold before the waitpid below, which would wait for any child if it were given -1.
  ASSERT_GT(home->StartedApp(), 0);
  int status = 0;
  // Waits for the script to end; without this the marker might not be written yet. The script
  // writes to a relative path, so finding the marker in the application folder also shows where it
  // was started.
  ASSERT_EQ(::waitpid(home->StartedApp(), &status, 0), home->StartedApp());
  EXPECT_EQ(Read(folders.app + "/marker.txt"), "started\n");
}

TEST_F(Install, AFailureInTheMiddlePutsEverythingBack) {
  InstallOldVersion();
  const std::string oldProgram = Read(AppProgram());
  const auto oldColors = Documents("velmora-colors");
  // Makes sure the database is absent beforehand, so its absence at the end means that the failed
  // load left nothing behind.
  couch->DeleteDatabase("velmora-spots");
  // The second database file holds a document the server refuses, after the
  // files and the first database were already replaced.
  ZipBuilder zip = Package(Manifest(R"(,{"source": "velmora-spots.json", "target": "{couch}"})"));
  // CouchDB reserves ids that begin with an underscore and refuses this one. The error therefore
  // comes from the server while loading and not from an earlier check of the package.
  zip.File("velmora-spots.json", TJson{{"docs", {{{"_id", "_reserved"}, {"_rev", kRevA}}}}}.dump());
  const std::string package = WritePackage("u-2", zip);
  const std::string packageBytes = Read(package);
  Announce("u-2");

  auto home = Home("u-2");
  home->tmrProcessTimer();

  const std::string all = view->Joined();
  EXPECT_NE(all.find("Error: Unable to copy file "), std::string::npos) << all;
  EXPECT_NE(all.find("velmora-spots.json. "), std::string::npos) << all;
  // The undoing reports its own failures; this text must not be among the captions.
  EXPECT_EQ(all.find("Undoing the update failed"), std::string::npos) << all;

  EXPECT_EQ(Read(AppProgram()), oldProgram);
  struct stat st {};
  ASSERT_EQ(::stat(AppProgram().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(Read(folders.documents + "/ZQ/Templates/template.txt"), "old template");
  // readme.txt was new with the package, so putting things back means deleting it.
  EXPECT_EQ(Names(folders.app), std::set<std::string>{"velmora-report"});
  EXPECT_EQ(Names(folders.documents + "/ZQ/Templates"), std::set<std::string>{"template.txt"});
  // Compares revisions and attachment data too, so a restore that saved the documents under new
  // revisions would fail.
  EXPECT_EQ(Documents("velmora-colors"), oldColors);
  EXPECT_FALSE(couch->IsDatabaseAvailable("velmora-spots"));

  // The package stays for another attempt; the announcement goes all the same.
  EXPECT_EQ(Names(folders.Updates() + "/u-2"), std::set<std::string>{"package.zip"});
  EXPECT_EQ(Read(package), packageBytes);
  EXPECT_FALSE(couch->IsDocumentAvailable("velmora-updates", "u-2"));

  // With an empty path the second timer starts nothing, which shows as -1, but it still closes the
  // window.
  EXPECT_TRUE(home->AppPath().empty());
  home->tmrStartAppTimer();
  EXPECT_EQ(home->StartedApp(), -1);
  EXPECT_TRUE(view->closed);
}

// There is no call of Announce here, so no document "u-3" exists to be deleted. The installation
// counts all the same: the path of the application is set, and the failed deletion only adds a
// third caption.
TEST_F(Install, AnAnnouncementThatCannotBeDeletedIsReported) {
  InstallOldVersion();
  WritePackage("u-3", Package(Manifest()));

  auto home = Home("u-3");
  home->tmrProcessTimer();

  EXPECT_EQ(view->captions, (std::vector<std::string>{"Processing update...", "Update installed, restarting...",
                                                      "Update document clear."}));
  EXPECT_EQ(home->AppPath(), AppProgram());
}

}  // namespace
}  // namespace vel::test
