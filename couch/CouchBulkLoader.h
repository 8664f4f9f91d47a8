#pragma once
// Loads documents into a database as they are, revisions included
// (_bulk_docs with new_edits=false), the way a database's contents are
// carried from one server to another.
#include <memory>
#include <string>

#include "couch/Json.h"

namespace vel {

class TCustomIndy;

class TCouchBulkLoader {
 public:
  // rootAddress: the server's URL; the database account of the system settings.
  explicit TCouchBulkLoader(const std::string& rootAddress);
  ~TCouchBulkLoader();
  TCouchBulkLoader(const TCouchBulkLoader&) = delete;
  TCouchBulkLoader& operator=(const TCouchBulkLoader&) = delete;

  // Throws EGeneralError when the server refuses the request or any document.
  void Load(const std::string& dbName, const TJson& docs);

 private:
  std::string root_;
  std::unique_ptr<TCustomIndy> http_;
};

}  // namespace vel
