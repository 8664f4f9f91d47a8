#pragma once
// Checked reading of zip archives that come from outside: before a byte is
// unpacked every entry is looked at (count, readable names, no duplicates, no
// encryption, known sizes, compression ratio, the unpacked total), and while
// an entry is read its bytes are counted rather than its recorded size
// trusted. Errors name the refused entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/Str.h"

typedef struct zip zip_t;

namespace vel {

struct TZipLimits {
  std::size_t maxEntries = 10000;
  std::uint64_t maxTotalBytes = std::uint64_t(2) << 30;  // unpacked, all entries together
  // An entry may unpack to at most this many times its packed size, once it
  // is larger than ratioFloor bytes (small files compress well legitimately).
  double maxRatio = 200;
  std::uint64_t ratioFloor = 1 << 20;
};

// The file cannot be opened as a zip archive (missing, unreadable, no zip).
class EZipNotOpened : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

struct TZipEntry {
  std::uint64_t index = 0;
  std::string name;        // a folder's without its trailing "/"
  std::string storedName;  // as the archive lists it
  bool folder = false;
  bool plain = true;    // false for a link, device, pipe or socket
  mode_t mode = 0644;   // permission bits of a file: 0644 or 0755
  std::uint64_t size = 0;
};

class TZipReader {
 public:
  // Opens the archive and checks every entry. `noun` names the archive in
  // messages ("package": "The package holds too many entries", "Package
  // entry x refused: ..."). Throws EZipNotOpened when the file is no
  // readable zip, EGeneralError when an entry is refused.
  TZipReader(const std::string& path, const TZipLimits& limits, const std::string& noun);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::vector<TZipEntry>& Entries() const { return entries_; }
  // The file entry of that name; nullptr when there is none.
  const TZipEntry* Find(const std::string& name) const;

  // Hands the entry's bytes to sink in pieces. Throws EGeneralError when the
  // bytes differ from the recorded size or pass the unpacked total.
  void Read(const TZipEntry& entry, const std::function<void(const char*, std::size_t)>& sink);
  std::string ReadAll(const TZipEntry& entry);

  // Throws EGeneralError "<Noun> entry <name> refused: <reason>".
  [[noreturn]] void Refuse(const std::string& name, const std::string& reason) const;
  // Throws EGeneralError "The <noun> unpacks to more than the allowed size".
  [[noreturn]] void TooLarge() const;

 private:
  struct TCloser {
    void operator()(zip_t* za) const;
  };
  void CheckEntries();

  std::unique_ptr<zip_t, TCloser> za_;
  TZipLimits limits_;
  std::string noun_;
  std::vector<TZipEntry> entries_;
  std::uint64_t unpacked_ = 0;  // bytes handed out so far
};

}  // namespace vel
