#pragma once
// Applies an install so that it is all or nothing. A file is written beside
// its destination and renamed over it; the file it replaces is kept under a
// temporary name until the end. A database's documents are read before it is
// deleted. Until Commit, Rollback (or the destructor) puts every replaced file
// and database back as it was and removes the files that were added.
#include <string>
#include <vector>

#include "couch/ICouchDB.h"
#include "couch/CouchBulkLoader.h"

namespace vel {

class TInstallTransaction {
 public:
  TInstallTransaction(ICouchDBPtr couch, TCouchBulkLoader& loader);
  ~TInstallTransaction();
  TInstallTransaction(const TInstallTransaction&) = delete;
  TInstallTransaction& operator=(const TInstallTransaction&) = delete;

  // Throws "Unable to clear target file ..." or "Unable to copy file ...".
  void ReplaceFile(const std::string& sourcePath, const std::string& destination);
  // Deletes the database, creates it again and loads the documents. Throws
  // "Unable to clear couchapp <source>. ..." or "Unable to copy file ...".
  void ReplaceDatabase(const std::string& dbName, const TJson& docs, const std::string& source,
                       const std::string& sourcePath);
  // Keeps everything; the kept originals are deleted.
  void Commit();
  // Undoes every change in reverse order. Returns the faults of the steps that
  // could not be undone (empty when everything is back).
  std::vector<std::string> Rollback();

 private:
  struct TChange {
    bool database = false;
    std::string destination;  // file
    std::string backup;       // file: the original under its temporary name; empty when there was none
    std::string dbName;       // database
    bool existed = false;     // database: it existed before
    TJson original;           // database: its documents before
  };

  std::string TemporaryName(const std::string& destination, const char* kind) const;

  ICouchDBPtr couch_;
  TCouchBulkLoader& loader_;
  std::vector<TChange> changes_;
  bool done_ = false;
};

}  // namespace vel
