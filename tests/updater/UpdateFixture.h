/*
 * Gives each updater test its own folder tree and database client, while the database server is
 * shared by the whole suite. SetUpTestSuite publishes the server's address and password before the
 * first SetUp, which then fills the folders structure and creates the directories. A test
 * typically writes a package, announces it, builds the updater through Home and compares the
 * recorded view or a Snapshot with what it expects. Nothing here empties the databases between
 * tests, so helpers must cope with what an earlier test left.
 */
#pragma once
// A complete little installation for one test: documents, application-data,
// application and runtime folders in a temporary folder, the development
// database server, and a view that records what the updater shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"
#include "tests/updater/ZipBuilder.h"
#include "updater/UpdateHome.h"

namespace vel::test {

// Keeps every caption and message in order, but only the last progress position. Interactive
// answers true, unlike the console view, so code that asks takes the path meant for a user at the
// screen.
class RecordingView : public IUpdateView {
 public:
  void SetCaption(const std::string& text) override { captions.push_back(text); }
  void SetProgress(int position) override { progress = position; }
  void ShowInformation(const std::string& text) override { information.push_back(text); }
  void Close() override { closed = true; }
  bool Interactive() const override { return true; }
  bool Closed() const override { return closed; }

  // Ends each caption with a line break, the last one too: "a" and "b" give "a\nb\n", and no
  // captions give an empty text.
  std::string Joined() const {
    std::string all;
    for (const auto& c : captions) all += c + "\n";
    return all;
  }

  std::vector<std::string> captions, information;
  int progress = 0;
  bool closed = false;
};

class UpdateFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& server = TestDbServer::Shared();
    SystemSettings settings;
    settings.databaseUrl = server.Url();
    settings.databasePassword = server.Password();
    TSettings::Set(settings);
  }

  void SetUp() override {
    folders.documents = temp / "home/Documents";
    folders.dataHome = temp / "home/.local/share";
    folders.app = temp / "opt/velmora";
    folders.lockFolder = temp / "run";
    // The folder "outside" belongs to none of the fields set above, so a test can use it as a
    // place that the update has no business in.
    for (const auto& f : {folders.Updates(), folders.dataHome + "/ZQ/VelmoraReport", folders.app,
                          folders.lockFolder, folders.documents + "/ZQ/Templates", temp / "outside"})
      std::filesystem::create_directories(f);
    couch = std::make_shared<TCouchDBIndy>(TestDbServer::Shared().Url());
  }

  std::string AppProgram() const { return folders.app + "/velmora-report"; }

  // The config.json of a package that restarts the application's program.
  std::string Config() const { return "{\"app\": \"" + AppProgram() + "\", \"couch\": \"\"}"; }

  // Writes the package of the update id and returns its path.
  std::string WritePackage(const std::string& id, const ZipBuilder& zip) const {
    // The package lies in a subfolder named after the update id, under a fixed file name.
    const std::string folder = folders.Updates() + "/" + id;
    std::filesystem::create_directories(folder);
    zip.Write(folder + "/package.zip");
    return folder + "/package.zip";
  }

  // The options are taken by value because they are adjusted here: the folders are always those of
  // the fixture, whatever the caller set. FormCreate has already run when the object is returned.
  std::unique_ptr<TupdateHome> Home(const std::string& id, TUpdateOptions options = {}) {
    options.folders = folders;
    // An untouched wait is recognised by comparing it with a default-constructed one and becomes 5
    // seconds. A caller who passes exactly the default value gets 5 seconds as well.
    if (options.instanceWait == TUpdateOptions{}.instanceWait) options.instanceWait = std::chrono::seconds(5);
    auto home = std::make_unique<TupdateHome>(view, options, id, true);
    home->FormCreate();
    return home;
  }

  // Every file under the temporary folder with its bytes, links with their targets.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp.Path())) {
      // Links are tested first because is_regular_file and is_directory follow them; otherwise a
      // link would be recorded as its target. Folder keys end in "/", so empty folders count in a
      // comparison too.
      if (e.is_symlink()) files[e.path().string()] = "-> " + std::filesystem::read_symlink(e.path()).string();
      else if (e.is_regular_file()) files[e.path().string()] = Read(e.path().string());
      else if (e.is_directory()) files[e.path().string() + "/"] = "";
    }
    return files;
  }

  // A file that cannot be opened yields an empty text, the same as an empty file; use exists where
  // the difference matters.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The announcement of an update in "velmora-updates".
  void Announce(const std::string& id) {
    // The server outlives the single test, so the database may already be there.
    if (!couch->IsDatabaseAvailable("velmora-updates")) couch->CreateDatabase("velmora-updates");
    TJson doc{{"_id", id}, {"version", "4.1"}};
    couch->SaveDocument("velmora-updates", doc);
  }

  // Declared first, so it is destroyed after the other members of the fixture.
  TempFolder temp;
  TUpdateFolders folders;
  std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
  ICouchDBPtr couch;
};

}  // namespace vel::test
