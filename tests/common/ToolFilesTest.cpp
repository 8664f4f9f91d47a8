// Helper scripts come from the install prefix or the source tree only, and
// never from a place another user could have written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ToolFiles.h"
#include "tests/common/TempFolder.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// The expected path hangs on VEL_SOURCE_DIR, so the first check proves the lookup reaches the
// source tree. The rest plants a real file next to the running binary and expects an empty answer
// for it.
TEST(ToolFiles, FoundInTheSourceTreeNotBesideTheProgram) {
  EXPECT_EQ(FindToolFile("dbserver/dbserver.js"), std::string(VEL_SOURCE_DIR) + "/tools/dbserver/dbserver.js");
  // A tools folder beside the program (a build under a shared folder) is not
  // looked at.
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "tools" / "velmora-beside";
  fs::create_directories(beside);
  // The process id keeps two runs of the same binary from sharing, or deleting, one another's
  // probe file.
  const std::string name = "probe-" + std::to_string(::getpid()) + ".js";
  { std::ofstream(beside / name) << "process.exit(0)\n"; }
  // The answer is stored first and compared only after the clean-up, so the planted file is gone
  // whichever way the check ends.
  const std::string found = FindToolFile("velmora-beside/" + name);
  fs::remove(beside / name);
  std::error_code ec;
  fs::remove(beside, ec);
  fs::remove(beside.parent_path(), ec);  // only when empty
  EXPECT_EQ(found, "");
}

// The first row is the accepted baseline; each later row loosens exactly one of its four modes, so
// a failure points at the level that was not checked.
TEST(ToolFiles, RefusesAFileOrFolderOthersCanWrite) {
  struct Case {
    const char* what;
    mode_t root, tools, folder, file;
    bool trusted;
  };
  const Case cases[] = {
      {"private tree", 0755, 0755, 0755, 0644, true},
      {"file writable by others", 0755, 0755, 0755, 0666, false},
      {"file writable by the group", 0755, 0755, 0755, 0664, false},
      {"its folder writable by others", 0755, 0755, 0777, 0644, false},
      {"a folder higher up writable by others", 0755, 0777, 0755, 0644, false},
      {"the top folder writable by the group", 0775, 0755, 0755, 0644, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder top;
    // Modes are set with chmod after the write because the umask would alter those given at
    // creation.
    const std::string file = top.Write("tools/print/print.js", "//\n");
    ::chmod(file.c_str(), c.file);
    ::chmod((top / "tools/print").c_str(), c.folder);
    ::chmod((top / "tools").c_str(), c.tools);
    ::chmod(top.Path().c_str(), c.root);
    std::string why;
    EXPECT_EQ(IsTrustedToolFile(file, &why), c.trusted) << why;
    EXPECT_EQ(FindToolFileIn("print/print.js", {top.Path()}), c.trusted ? file : "");
    if (!c.trusted) EXPECT_NE(why.find("can be written by other users"), std::string::npos) << why;
  }
}

// The link sits in a private mkdtemp folder, its target in one opened to 0777. The refusal must
// therefore name the target's folder.
TEST(ToolFiles, FollowsLinksToTheirTarget) {
  test::TempFolder trusted;
  test::TempFolder open;
  const std::string real = open.Write("print.js", "//\n");
  ::chmod(open.Path().c_str(), 0777);
  fs::create_directories(trusted / "tools/print");
  fs::create_symlink(real, trusted / "tools/print/print.js");
  std::string why;
  EXPECT_FALSE(IsTrustedToolFile(trusted / "tools/print/print.js", &why));
  EXPECT_NE(why.find(open.Path()), std::string::npos) << why;
  EXPECT_EQ(FindToolFileIn("print/print.js", {trusted.Path()}), "");
  EXPECT_FALSE(IsTrustedToolFile(trusted / "tools/missing.js"));
}

}  // namespace
}  // namespace vel
