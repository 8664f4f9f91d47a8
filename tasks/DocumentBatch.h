#pragma once
// Several documents of one database read with one request: POST
// _all_docs?include_docs=true with their ids. The request never raises: when
// it fails, the reason is logged and every document counts as not brought. A
// document the answer did not bring (missing, deleted, or the request
// failed) is read on its own when it is asked for, so that its own error is
// raised at the place where it is needed.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Json.h"

namespace vel {

class ICouchDB;

class TDocumentBatch {
 public:
  TDocumentBatch(ICouchDB& couch, std::string dbName, const std::vector<std::string>& ids);

  // The document the answer brought, handed over once; nothing otherwise.
  std::optional<TJson> Take(const std::string& id);
  // The document the answer brought, else read on its own (raising that
  // read's error).
  TJson TakeOrRead(const std::string& id);
  // True when the answer said there is no live document of that id (a read
  // on its own would not find one either).
  bool KnownMissing(const std::string& id) const;

 private:
  ICouchDB& couch_;
  std::string dbName_;
  std::map<std::string, TJson> brought_;
  std::set<std::string> missing_;
};

}  // namespace vel
