// The intake's file pieces without a database: the safe move out of a source
// folder (also across file systems), the ledger of handled files, when a
// file counts as settled, and the folder watch's check of its files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/App.h"
#include "common/DateTime.h"
#include "common/Str.h"
#include "shell/WorkFolders.h"
#include "shell/intake/FolderWatch.h"
#include "shell/intake/ScanFile.h"
#include "shell/intake/ScanLedger.h"
#include "shell/intake/ScanSightings.h"
#include "tests/common/TempFolder.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the raw bytes, with no newline translation. A file that can't be opened gives an empty
// string and no error, so a comparison with expected text fails instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted because directory_iterator gives entries in no fixed order. It throws when the folder is
// missing.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The file system a folder is on.
dev_t DeviceOf(const std::string& folder) {
  struct stat st {};
  // Throws instead of returning the zeroed st_dev, which could pass for a real device that differs
  // from the other one.
  if (::stat(folder.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + folder);
  return st.st_dev;
}

// A folder in shared memory: another file system than the temporary folder.
struct ShmFolder {
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // buffer. When it fails the constructor throws, the destructor doesn't run and nothing is
  // removed.
  ShmFolder() {
    std::string pattern = "/dev/shm/velmora-intake-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ShmFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(path, error);
  }
  std::string path;
};

// A rename works only within one file system, so the second case can't be done by a plain rename:
// the data has to be copied and the source removed afterwards. Both cases must end with the same
// visible result.
TEST(ScanFileMove, MovesWithinAndAcrossFileSystemsUnderTheTimeStampedName) {
  TempFolder target;
  ShmFolder shm;
  TempFolder local;
  // If the temporary folder were in shared memory as well, the second case would silently repeat
  // the first.
  ASSERT_NE(DeviceOf(shm.path), DeviceOf(target.Path())) << "the shared-memory folder must be another file system";
  const auto at = std::chrono::system_clock::now();
  // The name holds the time, so the clock stands still between the move and the later LogFileName
  // call that works out the expected name.
  TFixedClockGuard clock(at);
  struct Case {
    const char* name;
    std::string folder;
  };
  for (const Case& c : {Case{"same file system", local.Path()}, Case{"other file system", shm.path}}) {
    SCOPED_TRACE(c.name);
    const std::string source = c.folder + "/Scan 7.SVF";
    std::ofstream(source, std::ios::binary) << "sheet text";
    // The test doesn't create this subfolder of the target, so Move is relied on to make it.
    const std::string moved = TScanFileMove::Move(source, target / std::string(c.name), "xml");
    // LogFileName gives the same name although the moved file is already there, so it doesn't look
    // for taken names. Avoiding them is left to Move, as the next test checks.
    EXPECT_EQ(moved, TApp::LogFileName(target / std::string(c.name), "Scan 7", "xml"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(ReadAll(moved), "sheet text");
    // Nothing temporary stays behind.
    EXPECT_EQ(Names(target / std::string(c.name)).size(), 1u);
  }
}

TEST(ScanFileMove, AnExistingTargetIsNeverOverwritten) {
  TempFolder folder;
  ShmFolder shm;
  TFixedClockGuard clock(std::chrono::system_clock::now());
  // The first source shares the target's file system and the second doesn't, so both ways of
  // moving meet the taken name.
  for (const std::string& sourceFolder : {folder / "in", shm.path}) {
    SCOPED_TRACE(sourceFolder);
    fs::create_directories(sourceFolder);
    const std::string target = folder / "incoming";
    // The second pass starts with an empty target, so the file written as taken is the only one
    // there to collide with.
    fs::remove_all(target);
    fs::create_directories(target);
    // With the clock fixed this is the very name Move would pick first for a.svf, so the collision
    // is certain.
    const std::string taken = TApp::LogFileName(target, "a", "xml");
    std::ofstream(taken) << "earlier scan";
    std::ofstream(sourceFolder + "/a.svf") << "new scan";
    const std::string moved = TScanFileMove::Move(sourceFolder + "/a.svf", target, "xml");
    EXPECT_NE(moved, taken);
    EXPECT_EQ(ReadAll(taken), "earlier scan");
    EXPECT_EQ(ReadAll(moved), "new scan");
  }
}

// Move gets the identity and text from the time of reading. If the file at the path no longer has
// that identity, the text goes to the target and the newer file stays for a later pick-up. If it
// still has it, the file itself is moved.
TEST(ScanFileMove, AFileWrittenAgainKeepsItsPlaceAndTheReadTextIsMoved) {
  TempFolder folder;
  const std::string source = folder.Write("in/a.xml", "first scan");
  const auto read = TScanFileIdentity::Of(source);
  ASSERT_TRUE(read);
  // The scanner replaces the file under the same name.
  fs::remove(source);
  // The size goes from 10 to 19 bytes, so the identity differs even if the file system reuses the
  // inode and the time stamps are equal.
  folder.Write("in/a.xml", "second scan, longer");
  const std::string moved = TScanFileMove::Move(source, folder / "incoming", "xml", read, "first scan");
  EXPECT_EQ(ReadAll(moved), "first scan");
  EXPECT_EQ(ReadAll(source), "second scan, longer");

  // Unchanged: the file itself moves.
  const auto now = TScanFileIdentity::Of(source);
  // The text passed here differs from the file's content, so reading back the second scan proves
  // that the file was moved and the text not used.
  const std::string again = TScanFileMove::Move(source, folder / "incoming", "xml", now, "ignored");
  EXPECT_EQ(ReadAll(again), "second scan, longer");
  EXPECT_FALSE(fs::exists(source));
}

TEST(ScanFileMove, FailuresLeaveTheSourceAndSayWhy) {
  TempFolder folder;
  const std::string source = folder.Write("in/a.xml", "scan");
  // The target folder's place is taken by a file.
  folder.Write("incoming", "not a folder");
  // A regular file has the name of the target folder, so the folder can't be made. The error must
  // come before the source is touched.
  EXPECT_THROW(TScanFileMove::Move(source, folder / "incoming", "xml"), EGeneralError);
  EXPECT_EQ(ReadAll(source), "scan");
  // A source that has gone is an error too, not an empty scan in the target.
  EXPECT_THROW(TScanFileMove::Move(folder / "in/gone.xml", folder / "out", "xml"), EGeneralError);
}

TEST(ScanLedger, KeepsEntriesAcrossInstancesAndOnlyForTheSameFile) {
  TempFolder folder;
  const std::string file = folder.Write("in/a.svf", "scan");
  const auto identity = *TScanFileIdentity::Of(file);
  // The test makes no data folder, so the ledger has to create it when it first writes.
  const std::string ledgerFile = folder / "data/intake-ledger.json";
  {
    // The block ends this instance before the next one is made, so the entry can reach the second
    // ledger only through the file.
    TScanLedger ledger(ledgerFile);
    ledger.Add({file, identity, "Job A", 7, folder / "incoming", "xml"});
  }
  TScanLedger reread(ledgerFile);
  const auto entry = reread.Find(file, identity);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->job, "Job A");
  EXPECT_EQ(entry->number, 7);
  EXPECT_EQ(entry->target, folder / "incoming");
  EXPECT_EQ(entry->extension, "xml");

  TScanFileIdentity other = identity;
  // Only the size differs, 5 instead of 4 bytes. The path alone must not be enough for a match, or
  // a new scan under an old name would be taken as handled.
  other.size += 1;
  EXPECT_FALSE(reread.Find(file, other)) << "a new file of the same name is a new scan";
  reread.Remove(file);
  // A fresh instance reads the file again, so the removal must have been written out and not just
  // made in memory.
  EXPECT_FALSE(TScanLedger(ledgerFile).Find(file, identity));

  // A damaged ledger starts empty.
  std::ofstream(ledgerFile) << "{ broken";
  // Text that doesn't parse must not make the constructor throw, or one bad file would keep the
  // ledger from being used at all.
  EXPECT_FALSE(TScanLedger(ledgerFile).Find(file, identity));
}

// What the program keeps of the user's work in its application-data folder
// is the user's alone whatever the umask: the ledger file is 0600 after each
// write (also over a temporary file an interrupted write left open to all),
// and the folder itself, whose incoming, problems and print folders hold
// scans and reports, is 0700 (also when an older version made it 0755).
TEST(ScanLedger, UserDataInTheApplicationFolderIsTheUsersAlone) {
  // The umask belongs to the whole process, so the destructor puts the old one back even when an
  // ASSERT leaves the test early. Under 022 a plainly created file gets 0644 and a folder 0755, so
  // the stricter modes below have to be set by the code under test.
  struct UmaskFor {
    mode_t before;
    explicit UmaskFor(mode_t mask) : before(::umask(mask)) {}
    ~UmaskFor() { ::umask(before); }
  } umask(022);
  TempFolder folder;
  // The closing slash matters, because the ledger's path is made by appending the file name
  // directly.
  const std::string appData = folder / "data/";
  const std::string ledgerFile = appData + "intake-ledger.json";
  const std::string file = folder.Write("in/a.svf", "scan");
  const auto identity = *TScanFileIdentity::Of(file);
  // A leftover temporary file with mode 0644. The mode given to open counts only when a file is
  // created, so a writer that just reopened this one would carry 0644 over to the ledger.
  folder.Write("data/intake-ledger.json.new", "{}");
  fs::permissions(ledgerFile + ".new", fs::perms(0644));
  fs::permissions(appData, fs::perms(0755));
  TScanLedger ledger(ledgerFile);

  struct Case {
    const char* what;
    std::function<void()> write;
    std::string path;
    mode_t mode;
  } cases[] = {
      {"ledger with an entry", [&] { ledger.Add({file, identity, "Job A", 7, folder / "incoming", "xml"}); },
       ledgerFile, 0600},
      {"ledger with the entry removed", [&] { ledger.Remove(file); }, ledgerFile, 0600},
      {"application-data folder", [&] { TWorkFolders::Prepare(appData); }, appData, 0700},
  };
  // The order counts: the entry is added before it is removed. Each mode is read right after its
  // own write, so a later write can't hide a wrong mode from an earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    struct stat info {};
    ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
  }
  EXPECT_FALSE(TScanLedger(ledgerFile).Find(file, identity));
}

TEST(ReadScanFile, ReadsOnlyTheRegularFileThePollSawAndNeverWaitsOnAPipe) {
  TempFolder folder;
  const std::string scan = folder / "scan.svf";
  std::ofstream(scan, std::ios::binary) << "sheet \xE9";  // Windows-1252
  const TScanFileIdentity seen = *TScanFileIdentity::Of(scan);
  // The single byte E9 is é in Windows-1252 and comes back as its two UTF-8 bytes, C3 A9. The text
  // is converted while it is read.
  EXPECT_EQ(ReadScanFile(scan, seen), std::optional<std::string>("sheet \xC3\xA9"));

  struct Case {
    const char* name;
    // Runs after the identity is taken, so it stands for a change between the poll and the read.
    std::function<void(const std::string& path)> replace;
    std::string reason;  // NotRegularReason afterwards
  };
  const Case cases[] = {
      {"written again", [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }, ""},
      {"a named pipe in its place",
       [](const std::string& p) {
         // mkfifo fails on an existing path, so the scan goes first. Nothing ever opens the pipe
         // for writing, so a reader with a plain blocking open would hang here.
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       "a named pipe"},
      {"a symbolic link to it in its place",
       [&](const std::string& p) {
         // The rename keeps the file's inode, size and modification time. Following the link would
         // therefore find the very identity the poll saw, and only a check of the link itself can
         // refuse it.
         const std::string kept = folder / "kept.svf";
         fs::rename(p, kept);
         fs::create_symlink(kept, p);
       },
       "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    // The pipe or link of the previous case must go before the new scan is written. Opening the
    // pipe for writing would block without a reader, and writing through a link would change the
    // file behind it.
    fs::remove(scan, error);
    fs::remove(folder / "kept.svf", error);
    std::ofstream(scan, std::ios::binary) << "sheet";
    const TScanFileIdentity identity = *TScanFileIdentity::Of(scan);
    c.replace(scan);
    EXPECT_EQ(ReadScanFile(scan, identity), std::nullopt);
    EXPECT_EQ(TScanFileIdentity::NotRegularReason(scan), c.reason);
    // An empty reason means a regular file, and only then is there an identity. The file written
    // again still has one, but no longer the one that was read.
    EXPECT_EQ(TScanFileIdentity::Of(scan).has_value(), c.reason.empty());
  }
}

TEST(ScanSightings, AFileIsReadyOnceSeenUnchangedAndOldEnough) {
  const auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  // The modification time in nanoseconds since the epoch for a file of the given age at t0.
  const auto stamp = [&](std::chrono::milliseconds age) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>((t0 - age).time_since_epoch()).count();
  };
  // At t0 an age of 10 s is old enough and 1 s is not. The third field is the size, which is what
  // changes for the grown file.
  TScanFileIdentity old{1, 2, 100, stamp(10s)};
  TScanFileIdentity young{1, 2, 100, stamp(1s)};
  TScanFileIdentity grown{1, 2, 200, stamp(10s)};
  struct Case {
    const char* name;
    std::vector<TScanFileIdentity> polls;
    TScanReadiness last;
  };
  const Case cases[] = {
      {"first sighting", {old}, TScanReadiness::Waiting},
      {"unchanged and old", {old, old}, TScanReadiness::Ready},
      {"unchanged but young", {young, young}, TScanReadiness::Waiting},
      {"grew since the last poll", {old, grown}, TScanReadiness::Waiting},
      {"unchanged after growing", {old, grown, grown}, TScanReadiness::Ready},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScanSightings sightings;
    TScanReadiness readiness{};
    // The time passed is t0 in each poll, so the file never ages here. Only the number of
    // unchanged sightings moves it from Waiting to Ready.
    for (const auto& identity : c.polls) {
      sightings.BeginPoll();
      readiness = sightings.See("/in/a.svf", identity, t0);
      sightings.EndPoll();
    }
    EXPECT_EQ(readiness, c.last);
  }

  // A file not seen in a poll is forgotten.
  TScanSightings sightings;
  sightings.See("/in/a.svf", old, t0);
  sightings.BeginPoll();
  sightings.EndPoll();
  // The identity is the one seen before, yet this counts as a first sighting, because the empty
  // poll in between dropped the entry. Had it been kept, the answer would be Ready.
  EXPECT_EQ(sightings.See("/in/a.svf", old, t0), TScanReadiness::Waiting);
}

TEST(ScanSightings, AnUnreadableFileWaitsForAChangeAndIsGivenUpAfterTenTries) {
  const auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  const TScanFileIdentity empty{1, 2, 0, 0};
  TScanSightings sightings;
  sightings.MarkFailed("/in/a.svf", empty);
  std::vector<TScanReadiness> seen;
  // MarkFailed counts as the first try and each unchanged sighting as one more. With ten tries the
  // loop runs nine times: eight answers are Failed and the ninth is GiveUp.
  for (int poll = 0; poll < TScanSightings::kMaxFailedTries - 1; ++poll)
    seen.push_back(sightings.See("/in/a.svf", empty, t0));
  EXPECT_EQ(seen.back(), TScanReadiness::GiveUp);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), TScanReadiness::Failed), TScanSightings::kMaxFailedTries - 2);

  // Changed: it settles again like a new file.
  sightings.MarkFailed("/in/a.svf", empty);
  // The time stamp 0 is far older than t0, so age holds nothing back. The new size ends the failed
  // state, and the file then needs one more unchanged sighting to be Ready.
  const TScanFileIdentity written{1, 2, 50, 0};
  EXPECT_EQ(sightings.See("/in/a.svf", written, t0), TScanReadiness::Waiting);
  EXPECT_EQ(sightings.See("/in/a.svf", written, t0), TScanReadiness::Ready);
}

TEST(FolderWatch, ChecksTheWatchedFilesByChecksumAndDeletesAfterPickUp) {
  TempFolder folder;
  struct Case {
    const char* name;
    bool checksum;
    bool deleteAfter;
    // Picked-up texts after three checks: the file written, unchanged,
    // then changed.
    std::vector<std::string> picked;
  };
  const Case cases[] = {
      {"checksum", true, false, {"one", "two"}},
      {"every check", false, false, {"one", "one", "two"}},
      {"delete after", false, true, {"one", "two"}},
  };
  // The second check finds "one" unchanged. With the checksum it is passed over, giving "one",
  // "two"; without it the same text is picked up again, giving "one", "one", "two".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder / c.name;
    fs::create_directories(dir);
    TFolderWatch watch(100ms);
    std::vector<std::string> picked;
    watch.SetCallback([&](const std::string& name, const std::string& text) {
      EXPECT_EQ(name, "scan.xml");
      picked.push_back(text);
    });
    watch.SetUseChecksum(c.checksum);
    // other.xml is never created. A listed file that is missing must be passed over without a
    // callback.
    watch.Monitor(dir, {"scan.xml", "other.xml"}, c.deleteAfter);
    EXPECT_TRUE(watch.Watching());
    std::ofstream(dir + "/scan.xml") << "one";
    watch.CheckFiles();
    // With deletion the first check has already removed the file, so there is nothing unchanged to
    // check again.
    if (!c.deleteAfter) watch.CheckFiles();
    std::ofstream(dir + "/scan.xml") << "two";
    watch.CheckFiles();
    EXPECT_EQ(picked, c.picked);
    EXPECT_EQ(fs::exists(dir + "/scan.xml"), !c.deleteAfter);
    // The count is 2 with the checksum, one for each text picked up. It stays 0 in the other cases
    // although they pick up files too.
    EXPECT_EQ(watch.FoundFiles(), c.checksum ? 2 : 0);
  }

  // A missing folder changes nothing.
  TFolderWatch idle(100ms);
  idle.Monitor(folder / "missing", {"scan.xml"}, true);
  EXPECT_FALSE(idle.Watching());
}

}  // namespace
}  // namespace vel::test
