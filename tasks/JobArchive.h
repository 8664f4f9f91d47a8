#pragma once
// A job archive: a zip file ("*.qdmarchive") that carries one job database
// as JSON, so that it can be brought back on any server through the HTTP
// interface. It holds
//   "archive.json"  {"kind": "job-archive", "version": 1, "db_name", "job_name"}
//   "docs/00001.json", "docs/00002.json", ...  pages of up to 500 documents
//                   (JSON arrays) with their revisions and inline attachments,
//                   a new page begun once one passes 16 MB; design and local
//                   documents are not carried
//   "index.json"    the job's document of the jobs index, when it has one.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/ZipReader.h"
#include "couch/ICouchDB.h"

namespace vel {

inline constexpr std::size_t kJobArchivePageSize = 500;
// The writer begins a new page once the text of one passes this size.
inline constexpr std::size_t kJobArchivePageBytes = std::size_t{16} << 20;
// A page that unpacks to more than this is refused when read: a page is held
// in memory whole while it is parsed and uploaded.
inline constexpr std::uint64_t kJobArchiveMaxPageBytes = std::uint64_t{64} << 20;

// Writes the job database dbName of the job jobName to path: the documents
// are read page by page (_all_docs with their contents and attachments) into
// a temporary file beside path, which then replaces path. The jobs index
// document jobName goes in as "index.json" when it exists. Failures of the
// client and of the file escape; no partial file is left at path.
void WriteJobArchive(ICouchDB& client, const std::string& dbName, const std::string& jobName,
                     const std::string& path);

struct TJobArchive {
  std::string dbName;   // the archived database's name
  std::string jobName;  // as the archive's header gives it
  TJson docs = TJson::array();  // every carried document, design documents dropped
  TJson index;          // "index.json"; null when the archive has none

  // The carried document of that id; nullptr when there is none.
  const TJson* Find(const std::string& id) const;
};

// An archive from outside, read one page at a time. Opening checks the zip
// within the limits and the header: a file that is no zip or has no
// job-archive header throws EGeneralError "Not a job archive: " + path. A
// page larger than maxPageBytes, or one that is not an array of
// documents with text ids, throws naming the entry.
class TJobArchiveReader {
 public:
  explicit TJobArchiveReader(const std::string& path, const TZipLimits& limits = {},
                             std::uint64_t maxPageBytes = kJobArchiveMaxPageBytes);
  ~TJobArchiveReader();
  TJobArchiveReader(const TJobArchiveReader&) = delete;
  TJobArchiveReader& operator=(const TJobArchiveReader&) = delete;

  const std::string& DbName() const { return dbName_; }
  const std::string& JobName() const { return jobName_; }
  std::size_t PageCount() const { return pages_.size(); }
  // The carried documents of page i (in name order), design and local
  // documents dropped.
  TJson ReadPage(std::size_t i);
  // "index.json"; null when the archive has none.
  TJson ReadIndex();
  // Reads every page once and keeps the documents of the ids asked for.
  // Throws EGeneralError "The archive holds documents more than once: " and
  // the ids when an id comes twice.
  std::map<std::string, TJson> Scan(const std::set<std::string>& keep);

 private:
  std::unique_ptr<TZipReader> zip_;
  std::vector<const TZipEntry*> pages_;
  std::uint64_t maxPageBytes_;
  std::string dbName_, jobName_;
};

// The whole archive at once (for small archives and checks).
TJobArchive ReadJobArchive(const std::string& path, const TZipLimits& limits = {});

}  // namespace vel
