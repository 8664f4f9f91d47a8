#pragma once
// The intake's record of scan files it has handled but not yet moved out of
// their source folder: a measurement was stored (or the file was found bad),
// and the move to the incoming or problems folder is still to happen. It
// lives in a JSON file, readable by the user only, so that it survives the
// program: a file listed here is never imported again, only its move is
// retried. An entry is written before the move and removed once the file is
// moved.
#include <optional>
#include <string>

#include "common/Json.h"
#include "shell/intake/ScanFile.h"

namespace vel {

struct TScanLedgerEntry {
  std::string path;  // the file in the source folder
  TScanFileIdentity identity;
  std::string job;  // the job's index id ("" for a problem file)
  int number = 0;   // the sheet number (0 for a problem file)
  std::string target;     // the folder the file goes to (no trailing "/")
  std::string extension;  // its extension there
};

class TScanLedger {
 public:
  // Reads the ledger file; a missing or unreadable file is an empty ledger
  // (an unreadable one is logged).
  explicit TScanLedger(std::string fileName);

  // The entry of the file at path when it is still the same file.
  std::optional<TScanLedgerEntry> Find(const std::string& path, const TScanFileIdentity& identity) const;
  // Records an entry (replacing one of the same path) and writes the file.
  // Throws EGeneralError when it cannot be written.
  void Add(const TScanLedgerEntry& entry);
  // Removes the entry of path and writes the file; failures are logged.
  void Remove(const std::string& path);

 private:
  void Save() const;

  std::string FFileName;
  TJson FEntries = TJson::object();  // path -> entry
};

}  // namespace vel
