// File and folder helpers of TApp.
#include <gtest/gtest.h>

#include <png.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/App.h"
#include "common/Str.h"
#include "tests/common/TempFolder.h"

using vel::TApp;
using vel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Sets a file's modification time to `days` days before today's midnight,
// one more hour back, so that its age in whole days is exactly `days`.
void AgeInDays(const std::string& path, int days) {
  // mktime brings fields outside their range back to a real date. On 3 May with days = 5, the day
  // becomes -2, which is 28 April, and hour -1 moves that to 27 April 23:00: five days and one
  // hour before today's midnight.
  const time_t now = ::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday -= days;
  tm.tm_hour = -1;
  tm.tm_min = tm.tm_sec = 0;
  // Lets mktime work out whether summer time applied on the target date, which may differ from
  // today.
  tm.tm_isdst = -1;
  const timespec times[2] = {{::mktime(&tm), 0}, {::mktime(&tm), 0}};
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Lists one level only, folders included, so a wrongly deleted folder is noticed too.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

TEST(AppFiles, ClearLogsDeletesOldMatchingFilesOnly) {
  // A limit of 0 deletes without a maximum, as the first case against the last shows. The age
  // limit is inclusive: edge.log, 5 days old, goes at 5. Which file goes under a maximum of 1 is
  // left open, hence a set of candidates beside a count.
  const struct {
    int olderThanDays;
    int maxDeleted;
    std::set<std::string> deletable;  // the files that may go
    size_t deleted;                   // how many of them go
  } cases[] = {
      {5, 0, {"old.log", "edge.log"}, 2},
      {0, 0, {"old.log", "edge.log", "young.log", "today.log"}, 4},
      {11, 0, {}, 0},
      {5, 1, {"old.log", "edge.log"}, 1},  // at most one
  };
  for (const auto& c : cases) {
    TempFolder dir;
    // old.txt is old enough to go in three of the cases, so only its name keeps it. folder.log
    // below matches by both name and age and must stay because it is a folder.
    for (const auto& [name, age] : {std::pair{"old.log", 10}, {"edge.log", 5}, {"young.log", 4}, {"old.txt", 10}}) {
      dir.Write(name, "x");
      AgeInDays(dir / name, age);
    }
    dir.Write("today.log", "x");
    fs::create_directory(dir / "folder.log");
    AgeInDays(dir / "folder.log", 10);
    const auto before = Names(dir.Path());
    const auto cwd = fs::current_path();

    TApp::ClearLogs(dir / "*.log", c.olderThanDays, false, c.maxDeleted);

    // The pattern holds a full path, and working through it must not leave the process in another
    // current folder.
    EXPECT_EQ(fs::current_path(), cwd);
    const auto after = Names(dir.Path());
    EXPECT_EQ(before.size() - after.size(), c.deleted) << "older than " << c.olderThanDays;
    for (const auto& name : before) {
      if (!after.contains(name)) {
        EXPECT_TRUE(c.deletable.contains(name)) << name << " must stay";
      }
    }
  }
}

TEST(AppFiles, DeleteDirRemovesTheTreeButNotWhatLinksPointTo) {
  TempFolder outside, dir;
  const std::string keep = outside.Write("sub/keep.txt", "keep");
  const std::string root = dir / "root";
  dir.Write("root/a.txt", "a");
  dir.Write("root/deep/er/b.txt", "b");
  dir.Write("root/.hidden", "h");
  // Walking through this link would delete keep.txt outside the tree; the link itself has to go
  // instead.
  fs::create_directory_symlink(outside / "sub", root + "/deep/link-to-folder");
  fs::create_symlink(keep, root + "/link-to-file");

  TApp::DeleteDir(root);

  // symlink_status looks at the entry itself, so even a broken link left under this name would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_EQ(vel::TStr::ReadUnicodeSafe(keep), "keep");
  TApp::DeleteDir(dir / "missing");  // nothing to do, no failure
}

TEST(AppFiles, SizesOfFilesAndFolders) {
  TempFolder dir, outside;
  dir.Write("a", std::string(10, 'a'));
  dir.Write("b", std::string(20, 'b'));
  dir.Write("sub/c", std::string(30, 'c'));
  dir.Write("sub/deeper/d", std::string(40, 'd'));
  // Following this link would add 1000 bytes to the totals below, so they show that links are left
  // out.
  fs::create_symlink(outside.Write("big", std::string(1000, 'x')), dir / "link-to-big");
  fs::create_directory_symlink(outside.Path(), dir / "sub/link-to-folder");

  EXPECT_EQ(TApp::FileSize(dir / "b"), 20);
  // -1 tells a missing file from an empty one, while a missing folder simply measures 0.
  EXPECT_EQ(TApp::FileSize(dir / "missing"), -1);
  // Without subfolders only a and b count, 10 + 20 = 30; with them c and d add 30 + 40, which
  // makes 100.
  EXPECT_EQ(TApp::GetDirSize(dir.Path(), false), 30);
  EXPECT_EQ(TApp::GetDirSize(dir.Path(), true), 100);
  EXPECT_EQ(TApp::GetDirSize(dir / "missing", true), 0);
}

TEST(AppFiles, DeleteAndCopyFileSafe) {
  TempFolder dir;
  const std::string a = dir.Write("a.txt", "new");
  const std::string b = dir.Write("b.txt", "old content");

  // The new content is shorter than the old, so a copy that didn't cut the target off would leave
  // the end of the old text behind.
  TApp::CopyFileSafe(a, b, 1);
  EXPECT_EQ(vel::TStr::ReadUnicodeSafe(b), "new");
  TApp::DeleteFileSafe(a, 1);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_NO_THROW(TApp::DeleteFileSafe(a, 1));  // already gone: nothing to do

  fs::create_directory(dir / "folder");
  try {
    TApp::DeleteFileSafe(dir / "folder", 2);
    ADD_FAILURE() << "a folder is not deleted as a file";
  } catch (const vel::EGeneralError& e) {
    // The message must name both the path and the system's reason; this is the reason Linux gives
    // for unlinking a folder.
    EXPECT_EQ(std::string(e.what()), "Error deleting file " + (dir / "folder") + ": Is a directory");
  }
  try {
    TApp::CopyFileSafe(dir / "missing", b, 1);
    ADD_FAILURE() << "copying a missing file succeeded";
  } catch (const vel::EGeneralError& e) {
    EXPECT_EQ(std::string(e.what()), "Error copying file " + (dir / "missing") + ": No such file or directory");
  }
}

TEST(AppFiles, GetOldestFilesInFolder) {
  TempFolder dir;
  // The names show that job_ may stand anywhere in the name: old_job_b.zip is listed, other.zip is
  // not. job_folder matches but is no file.
  dir.Write("job_a.zip", std::string(100, 'a'));
  dir.Write("old_job_b.zip", std::string(200, 'b'));
  dir.Write("other.zip", std::string(50, 'c'));
  fs::create_directory(dir / "job_folder");

  // A limit of 0 lists everything. ordered_json keeps members in the order of the text, which the
  // key check below needs; the plain json type would sort them by name.
  const auto all = nlohmann::ordered_json::parse(TApp::GetOldestFilesInFolder(dir.Path(), 0));
  ASSERT_EQ(all.size(), 2u);
  std::set<std::string> names;
  for (const auto& e : all) {
    names.insert(e["Name"].get<std::string>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : e.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "ModifiedTime", "Size", "SizeFormatted"}));
    // The time is a day count like vel::Now(), so 1.0 / 24 allows one hour.
    EXPECT_NEAR(e["ModifiedTime"].get<double>(), vel::Now(), 1.0 / 24);
    EXPECT_EQ(e["SizeFormatted"], TApp::BytesToDisplay(e["Size"].get<int64_t>()));
  }
  EXPECT_EQ(names, (std::set<std::string>{"job_a.zip", "old_job_b.zip"}));

  // 100 + 200 reaches the limit: only the file listed first fits.
  const auto limited = nlohmann::ordered_json::parse(TApp::GetOldestFilesInFolder(dir.Path(), 250));
  // The result is the same in either order: after 100 or 200 bytes the other file brings the sum
  // to 300, above 250. Both files were written moments apart, so the test doesn't check which one
  // is listed.
  ASSERT_EQ(limited.size(), 1u);
  // A missing folder still gives valid JSON that a caller can parse.
  EXPECT_EQ(TApp::GetOldestFilesInFolder(dir / "missing", 0), "[]");
}

TEST(AppFiles, ReadFileUsingStringList) {
  // Every line leaves with CR LF, including a last line that had no end. A lone CR also ends a
  // line, so the third case holds the lines a, empty, b and empty. The UTF-16 texts contain zero
  // bytes and need an explicit length, or they would be cut at the first one.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\rb\n\n", "a\r\n\r\nb\r\n\r\n"},
      {"", ""},
      {"\xEF\xBB\xBFx\xC3\xA9", "x\xC3\xA9\r\n"},                    // UTF-8 with byte-order mark
      {std::string("\xFF\xFEh\0i\0\n\0", 8), "hi\r\n"},             // UTF-16 little endian
      {std::string("\xFE\xFF\0h\0i", 6), "hi\r\n"},                 // UTF-16 big endian
      {"caf\xE9", "caf\xC3\xA9\r\n"},                               // Windows-1252
  };
  TempFolder dir;
  for (const auto& c : cases)
    EXPECT_EQ(TApp::ReadFileUsingStringList(dir.Write("f.txt", c.bytes)), c.text) << c.bytes;
  EXPECT_THROW(TApp::ReadFileUsingStringList(dir / "missing"), vel::EGeneralError);
}

namespace {

// Fills the whole image with one colour, given as 0xRRGGBBAA: 0xC83214FF is split by the shifts
// into C8, 32, 14 and FF, the byte order of PNG_FORMAT_RGBA.
std::string WritePng(const std::string& path, int width, int height, uint32_t rgba) {
  std::vector<png_byte> pixels;
  for (int i = 0; i < width * height; ++i)
    for (int shift : {24, 16, 8, 0}) pixels.push_back(static_cast<png_byte>(rgba >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // EXPECT is used because ASSERT can't return from a function with a result. The row stride of 0
  // stands for tightly packed rows.
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  return path;
}

struct Png {
  int width = 0, height = 0;
  std::vector<png_byte> pixels;
};

// An unreadable file gives a 0 x 0 image without pixels, which the callers' size checks then
// report.
Png ReadPng(const std::string& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  // Reading the header sets the format to the file's own, so RGBA must be chosen after it and
  // before PNG_IMAGE_SIZE, which depends on the format.
  image.format = PNG_FORMAT_RGBA;
  png.pixels.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, png.pixels.data(), 0, nullptr);
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  return png;
}

}  // namespace

TEST(AppFiles, ResizePNGImageKeepsProportionsAndColour) {
  // The new width is width * newHeight / height, with halves going to the even number: 5 * 1 / 2 =
  // 2.5 gives 2, and 7 * 1 / 2 = 3.5 gives 4.
  const struct {
    int width, height, newHeight, newWidth;
  } cases[] = {
      {40, 20, 10, 20},
      {5, 2, 1, 2},   // 2.5 rounds to even
      {7, 2, 1, 4},   // 3.5 rounds to even
      {2, 1, 3, 6},   // enlarging
      {3, 3, 3, 3},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    const auto source = WritePng(dir / "in.png", c.width, c.height, 0xC83214FFu);
    ASSERT_TRUE(TApp::ResizePNGImage(source, c.newHeight, dir / "out.png"));
    const Png out = ReadPng(dir / "out.png");
    EXPECT_EQ(out.width, c.newWidth) << c.width << "x" << c.height;
    EXPECT_EQ(out.height, c.newHeight);
    // A plain colour stays that colour.
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      ASSERT_EQ((std::vector<int>{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2], out.pixels[i + 3]}),
                (std::vector<int>{0xC8, 0x32, 0x14, 0xFF}));
  }
  // Transparent pixels lend no colour to their opaque neighbours.
  {
    // Two equal rows of opaque red beside fully transparent green, shrunk to a single pixel. A
    // plain average would give a murky 128, 128, 0; weighting each colour by its alpha keeps 255,
    // 0, 0. Alpha itself averages to 127.5, hence 128 with a tolerance of 1.
    const std::vector<png_byte> pixels = {255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir / "half.png").c_str(), 0, pixels.data(), 0, nullptr));
    ASSERT_TRUE(TApp::ResizePNGImage(dir / "half.png", 1, dir / "out.png"));
    const Png out = ReadPng(dir / "out.png");
    ASSERT_EQ(out.pixels.size(), 4u);
    EXPECT_EQ((std::vector<int>{out.pixels[0], out.pixels[1], out.pixels[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_NEAR(out.pixels[3], 128, 1);
  }
  // Failures are reported as false, not thrown: no image, no source, no height, and a target
  // folder that doesn't exist. in.png is still the valid 3 x 3 image from the loop, so the last
  // two calls can fail only for their own reason.
  EXPECT_FALSE(TApp::ResizePNGImage(dir.Write("not.png", "no image"), 10, dir / "x.png"));
  EXPECT_FALSE(TApp::ResizePNGImage(dir / "missing.png", 10, dir / "x.png"));
  EXPECT_FALSE(TApp::ResizePNGImage(dir / "in.png", 0, dir / "x.png"));
  EXPECT_FALSE(TApp::ResizePNGImage(dir / "in.png", 10, dir / "no-folder/x.png"));
}
