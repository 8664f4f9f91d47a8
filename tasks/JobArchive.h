#pragma once
// A job archive: a zip file ("*.qdmarchive") that carries one job database
// as JSON, so that it can be brought back on any server through the HTTP
// interface. It holds
//   "archive.json"  {"kind": "job-archive", "version": 1, "db_name", "job_name"}
//   "docs/00001.json", "docs/00002.json", ...  pages of up to 500 documents
//                   (JSON arrays) with their revisions and inline attachments;
//                   design and local documents are not carried
//   "index.json"    the job's document of the jobs index, when it has one.
#include <string>

#include "common/Json.h"
#include "common/ZipReader.h"
#include "couch/ICouchDB.h"

namespace vel {

inline constexpr std::size_t kJobArchivePageSize = 500;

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

// Reads an archive that comes from outside, within the limits. A file that is
// no zip or has no job-archive header throws EGeneralError "Not a job archive:
// " + path; a page that is not an array of documents with text ids throws
// naming the entry.
TJobArchive ReadJobArchive(const std::string& path, const TZipLimits& limits = {});

}  // namespace vel
