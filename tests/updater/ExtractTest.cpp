// Unpacking: what a sound package gives, and the limits that stop a package
// from filling the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "common/Str.h"
#include "tests/common/TempFolder.h"
#include "tests/updater/ZipBuilder.h"
#include "updater/PackageExtractor.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// The tests build small zip files with ZipBuilder, unpack them into a staging folder made inside a
// temporary folder, and look at the result on disk. A sound package must give its files, their
// modes and the list of their names. A package over a limit, or a file that is no archive, must
// end in an EGeneralError with the staging folder empty. The package lies outside the staging
// folder, so whatever is found in there came from the extraction.
TEST(ExtractPackage, UnpacksFilesAndFoldersKeepingTheExecutableBit) {
  TempFolder temp;
  ZipBuilder()
      .File("config.json", "{}")
      .Special("lib/", S_IFDIR | 0755)
      .File("lib/plugins/colors.so", "ELF", 0755)
      .Write(temp / "package.zip");
  const std::string staging = MakeStagingFolder(temp.Path());
  const auto files = ExtractPackage(temp / "package.zip", staging);

  // The list holds files only, in the order of the archive; the entry "lib/" creates a folder but
  // is not named.
  EXPECT_EQ(files, (std::vector<std::string>{"config.json", "lib/plugins/colors.so"}));
  struct stat st {};
  // ASSERT, because st is used again below and a failed call would leave it without the values of
  // this file.
  ASSERT_EQ(::stat((staging + "/lib/plugins/colors.so").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((staging + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ExtractPackage, LimitsRefuseBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    ZipBuilder zip;
    TExtractLimits limits;
    const char* message;
  };
  TExtractLimits fewEntries;
  // The package of this case has three entries, one more than allowed.
  fewEntries.maxEntries = 2;
  TExtractLimits smallTotal;
  // Either file alone, at 600 bytes, would fit; only the sum of 1200 exceeds the limit.
  smallTotal.maxTotalBytes = 1000;
  const std::string bomb(64u << 20, '\0');  // 64 MiB of zeros pack into a few dozen KiB
  // The bomb runs with the default limits, so it shows that they already catch it. A harmless file
  // comes before it in the archive: if entries were written as they are read, "a" would be left in
  // the staging folder.
  const std::vector<Case> cases = {
      {"entry count", ZipBuilder().File("a", "1").File("b", "2").File("c", "3"), fewEntries, "too many entries"},
      {"total size", ZipBuilder().File("a", std::string(600, 'x')).File("b", std::string(600, 'y')), smallTotal,
       "more than the allowed size"},
      {"zip bomb", ZipBuilder().File("a", "first").File("bomb.bin", bomb), {}, "compression ratio too high"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    c.zip.Write(temp / "package.zip");
    const std::string staging = MakeStagingFolder(temp.Path());
    // Caught by hand rather than with EXPECT_THROW, because the message must show that the
    // intended limit refused the package and not another one.
    try {
      ExtractPackage(temp / "package.zip", staging, c.limits);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "not refused";
    } catch (const EGeneralError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(staging));
  }
}

// Covers input that fails before there is an entry to check.
TEST(ExtractPackage, ARandomFileIsNoPackage) {
  TempFolder temp;
  temp.Write("package.zip", "this is not a zip archive");
  const std::string staging = MakeStagingFolder(temp.Path());
  EXPECT_THROW(ExtractPackage(temp / "package.zip", staging), EGeneralError);
  EXPECT_TRUE(fs::is_empty(staging));
}

}  // namespace
}  // namespace vel::test
