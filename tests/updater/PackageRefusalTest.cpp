// Hostile and faulty packages: the whole package is refused before anything
// changes, and nothing is written outside the staging folder (which is gone
// afterwards; the package stays for another attempt).
#include <sys/stat.h>

#include "common/SingleInstance.h"

#include "tests/updater/UpdateFixture.h"

namespace vel::test {
namespace {

// The tests offer the updater packages it must turn down and compare a snapshot taken just before
// the run with one taken after it. The main test goes through a table in which a case spoils one
// thing in an otherwise good package, either an archive entry, the manifest or the configuration.
// The other two cover ids that lead to no package and an application that is still running. The
// messages are checked as well, so that a package is refused for the intended reason and not by
// accident.
class PackageRefusal : public UpdateFixture {};

TEST_F(PackageRefusal, NothingChangesAndNothingLandsOutside) {
  // What the installation holds before; every case must leave it as it is.
  temp.Write("opt/velmora/velmora-report", "#!/bin/sh\nexit 0\n");
  ::chmod(AppProgram().c_str(), 0755);
  temp.Write("home/Documents/ZQ/Templates/template.txt", "old template");

  // A manifest that would be installed as it stands, so a case that only adds an archive entry is
  // refused because of that entry.
  const std::string goodManifest =
      R"({"files": [{"source": "velmora-report", "target": "{app}"}, {"source": "template.txt", "target": ")" +
      folders.documents + R"(/ZQ/Templates"}]})";
  // An empty argument means the good manifest. Cases add their bad entry behind these sound ones.
  const auto base = [&](const std::string& manifest = "") {
    return ZipBuilder()
        .File("config.json", Config())
        .File("manifest.json", manifest.empty() ? goodManifest : manifest)
        .File("velmora-report", "#!/bin/sh\necho new\n", 0755)
        .File("template.txt", "new template");
  };
  // Joins the texts without escaping them, so a source or target with a quote or a backslash would
  // break the JSON.
  const auto manifestWith = [](const std::string& source, const std::string& target) {
    return R"({"files": [{"source": ")" + source + R"(", "target": ")" + target + R"("}]})";
  };
  const std::string outside = temp / "outside";

  struct Case {
    const char* what;
    ZipBuilder zip;
    const char* message;  // part of the error shown
  };
  // The first cases spoil an archive entry, most of the later ones the manifest. The target with
  // ".." begins with the real application folder, so comparing only the beginning of the path
  // would let it through. The missing folder lies inside an allowed one and fails only when
  // copying. The file mydb.json is well formed and refused for its name. The case with "/bin/sh"
  // builds its package from scratch, because base() would already bring a config.json.
  const std::vector<Case> cases = {
      {"path traversal", base().File("../../../outside/evil.txt", "x"), "\"..\""},
      {"absolute path", base().File(outside + "/evil.txt", "x"), "absolute path"},
      {"drive letter", base().File("C:/evil.txt", "x"), "drive letter"},
      {"backslash", base().File("sub\\..\\evil.txt", "x"), "backslash"},
      {"symbolic link", base().Symlink("evil-link", outside), "not a regular file"},
      {"device file", base().Special("evil-device", S_IFCHR | 0666), "not a regular file"},
      {"entry named like the package", base().File("package.zip", "x"), "would replace the package"},
      {"zip bomb", base().File("bomb.bin", std::string(64u << 20, '\0')), "compression ratio too high"},
      {"missing source", base(manifestWith("absent.txt", "{app}")), "holds no such file"},
      {"source outside the package", base(manifestWith("../package.zip", "{app}")), "Not a file name"},
      {"target outside the allowed folders", base(manifestWith("template.txt", outside)), "is not one the update may change"},
      {"relative target", base(manifestWith("template.txt", "ZQ/Templates")), "is not one the update may change"},
      {"target leading out with ..", base(manifestWith("template.txt", folders.app + "/../../outside")),
       "is not one the update may change"},
      {"target folder that does not exist", base(manifestWith("template.txt", folders.documents + "/ZQ/Missing")),
       "Unable to copy file "},
      {"database that is not the system's", base(manifestWith("mydb.json", "{couch}")).File("mydb.json", R"({"docs": []})"),
       "is not a database of the system"},
      {"program outside the application folder",
       ZipBuilder().File("config.json", R"({"app": "/bin/sh"})").File("manifest.json", goodManifest)
           .File("velmora-report", "x").File("template.txt", "x"),
       "does not lie in the application folder"},
      {"manifest without files", base(R"({"list": []})"), "no \"files\" list"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The view belongs to the fixture and collects captions across the cases; the indexes below
    // need it empty.
    view->captions.clear();
    const std::string package = WritePackage("refused", c.zip);
    // Taken after the package is written, so equality also means that the package is still there
    // and the staging folder is gone.
    const auto before = Snapshot();

    auto home = Home("refused");
    home->tmrProcessTimer();

    EXPECT_EQ(Snapshot(), before);
    // Guards the two indexed reads below.
    ASSERT_GE(view->captions.size(), 2u);
    EXPECT_EQ(view->captions[0], "Processing update...");
    EXPECT_EQ(view->captions[1].rfind("Error: ", 0), 0u) << view->captions[1];
    // The fragment may stand anywhere behind the "Error: " prefix, as the message can also name
    // files and paths.
    EXPECT_NE(view->captions[1].find(c.message), std::string::npos) << view->captions[1];
    EXPECT_TRUE(home->AppPath().empty());
    EXPECT_EQ(home->ExitCode(), 1);
    // The second timer must close the window without starting the old or the new program.
    home->tmrStartAppTimer();
    EXPECT_EQ(home->StartedApp(), -1);
    EXPECT_TRUE(view->closed);
  }
}

TEST_F(PackageRefusal, UpdateIdsThatAreNoPlainNameFindNoPackage) {
  // A package placed where a crafted id would lead must not be found.
  WritePackage("../../outside", ZipBuilder().File("config.json", Config()));
  // A link inside the updates folder whose name is harmless but whose target lies elsewhere.
  std::filesystem::create_directory_symlink(temp / "outside", folders.Updates() + "/linked");
  // Puts a real package where the link leads, so "linked" is turned down although following it
  // would find one.
  ZipBuilder().File("config.json", Config()).Write(temp / "outside/package.zip");

  // The empty id would name the updates folder itself. The id "missing" is a plain name that
  // simply has no package, and it gets the same answer as the crafted ones.
  for (const std::string& id : std::vector<std::string>{"../../outside", "linked", "", std::string(65, 'a'), "missing"}) {
    SCOPED_TRACE(id);
    view->captions.clear();
    auto home = Home(id);
    home->tmrProcessTimer();
    // The only caption: the search fails before "Processing update..." is shown.
    EXPECT_EQ(view->captions, std::vector<std::string>{"Update files not found."});
    EXPECT_FALSE(view->closed);  // the window waits for the user
  }
}

TEST_F(PackageRefusal, TheRunningApplicationMustEndFirst) {
  temp.Write("opt/velmora/velmora-report", "old program");
  WritePackage("busy", ZipBuilder()
                           .File("config.json", Config())
                           .File("manifest.json", R"({"files": [{"source": "velmora-report", "target": "{app}"}]})")
                           .File("velmora-report", "new program"));
  // Holds the application's lock until the test ends, standing in for a running program.
  TSingleInstance running(folders.lockFolder);
  // Without the lock the update would go through and the checks below would say nothing.
  ASSERT_TRUE(running.Acquire());
  const auto before = Snapshot();

  TUpdateOptions options;
  // Keeps the test short. The lock is not released meanwhile, so a longer wait would end in the
  // same error.
  options.instanceWait = std::chrono::milliseconds(300);
  auto home = Home("busy", options);
  home->tmrProcessTimer();

  EXPECT_EQ(Snapshot(), before);
  // Searches the joined captions, because the error's position among them does not matter here.
  EXPECT_NE(view->Joined().find("Error: The application is still running"), std::string::npos) << view->Joined();
}

}  // namespace
}  // namespace vel::test
