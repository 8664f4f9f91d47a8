/*
 * Copies a job database into a zip of JSON pages and reads such a zip back. Writing goes from
 * paged database reads to page files, then into a temporary zip that is renamed over the target at
 * the end. Reading checks the header first, then gathers the page entries by name and parses each
 * page only when it is asked for. Both directions apply the same id filter, so an archive made
 * elsewhere cannot bring in documents that the writer would have left out.
 */
#include "tasks/JobArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>
#include <zip.h>

#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "tasks/JobDatabases.h"

namespace vel {

namespace {

constexpr const char* kHeaderEntry = "archive.json";
constexpr const char* kIndexEntry = "index.json";
constexpr const char* kKind = "job-archive";
constexpr int kVersion = 1;

// True for ids that start with neither prefix; "_design/x" is dropped, while "my_design/x" is
// kept.
bool Carried(const std::string& id) {
  return id.rfind("_design/", 0) != 0 && id.rfind("_local/", 0) != 0;
}

// Zero padding makes name order match page order: 2 gives "docs/00002.json", which sorts before
// "docs/00010.json".
std::string PageName(std::size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "docs/%05zu.json", number);
  return name;
}

// The zip being written. Each entry's text waits in a file of a private
// folder beside the archive until the zip is closed, so that only one page
// is held in memory at a time.
class TArchiveWriter {
 public:
  explicit TArchiveWriter(const std::string& path) : path_(path) {
    std::string folder = path + ".pages-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the string holds the real folder name
    // afterwards.
    if (!::mkdtemp(folder.data())) Failed(std::strerror(errno));
    folder_ = folder;
    int error = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za_) Failed("cannot create the zip");
  }
  ~TArchiveWriter() {
    // After a successful close the handle is null and only the folder is left to remove; on any
    // earlier exit the unfinished zip is discarded without being written.
    if (za_) zip_discard(za_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;

  void Add(const std::string& name, const std::string& text) {
    // Files are numbered rather than named after the entry, since entry names such as
    // "docs/00001.json" contain a slash and would need a subfolder.
    const std::string file = folder_ + "/" + std::to_string(++files_);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      // Flushing here brings a full disk to light now, and the enclosing scope closes the file
      // before libzip is given its path.
      if (!out.flush()) Failed("cannot write " + file);
    }
    zip_source_t* source = zip_source_file(za_, file.c_str(), 0, -1);
    if (!source || zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes ownership of the source only on success, so a failed add leaves it to
      // be freed here.
      if (source) zip_source_free(source);
      Failed(zip_strerror(za_));
    }
  }

  void Close() {
    // libzip reads the page files during this call, so the folder has to exist until it returns. A
    // failed close leaves the handle open for the destructor to discard.
    if (zip_close(za_) != 0) Failed(zip_strerror(za_));
    za_ = nullptr;
  }

 private:
  [[noreturn]] void Failed(const std::string& reason) const {
    throw EGeneralError("Cannot write the job archive " + path_ + ": " + reason);
  }

  std::string path_;
  std::string folder_;
  std::size_t files_ = 0;
  zip_t* za_ = nullptr;
};

// Walks the database in requests of 500 rows and regroups the carried documents into pages.
// Request and page borders are independent: skipped rows or large documents shift them apart, so a
// partly filled page is carried over to the next request.
void WriteDocuments(ICouchDB& client, const std::string& dbName, TArchiveWriter& writer) {
  TJson page = TJson::array();
  std::size_t pageBytes = 0;
  std::size_t pages = 0;
  std::string lastKey;
  bool first = true;
  for (;;) {
    client.StartQuery();
    client.AddQueryParam("include_docs", "true");
    client.AddQueryParam("attachments", "true");
    client.AddQueryParam("limit", std::to_string(kJobArchivePageSize));
    if (!first) {
      // The start key is inclusive, so the last row already seen comes first again and is skipped.
      // The key is sent as JSON text, which quotes and escapes the id.
      client.AddQueryParam("startkey", WriteJson(TJson(lastKey)));
      client.AddQueryParam("skip", "1");
    }
    const TJson rows = client.GetAllDocs(dbName);
    for (const TJson& row : rows) {
      // Taken before the filter so that the cursor also moves past rows that are not carried;
      // otherwise a request ending in design documents would read them again.
      lastKey = row.value("id", "");
      const auto doc = row.find("doc");
      if (doc == row.end() || !doc->is_object() || !Carried(lastKey)) continue;
      pageBytes += WriteJson(*doc).size();
      page.push_back(*doc);
      // The size is tested after adding, so a page may pass the limit by its last document: 10 MB
      // followed by a 20 MB document closes at 30 MB.
      if (page.size() == kJobArchivePageSize || pageBytes > kJobArchivePageBytes) {
        writer.Add(PageName(++pages), WriteJson(page));
        page = TJson::array();
        pageBytes = 0;
      }
    }
    first = false;
    // A short answer marks the end. With exactly 1000 rows the requests bring 500, 500 and 0.
    if (rows.size() < kJobArchivePageSize) break;
  }
  if (!page.empty()) writer.Add(PageName(++pages), WriteJson(page));
}

[[noreturn]] void NotAnArchive(const std::string& path) { throw EGeneralError("Not a job archive: " + path); }

TJson ParseEntry(TZipReader& reader, const TZipEntry& entry) {
  TJson value = TJson::parse(reader.ReadAll(entry), nullptr, false);
  if (value.is_discarded()) reader.Refuse(entry.name, "not JSON");
  return value;
}

// "docs/" + five or more digits + ".json".
bool IsPageName(const std::string& name) {
  static const std::string prefix = "docs/", suffix = ".json";
  // The shortest name accepted is 15 characters, as in "docs/00001.json". This check also keeps
  // the suffix subtraction below from wrapping around.
  if (name.size() < prefix.size() + suffix.size() + 5) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::string TextMember(const TJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void WriteJobArchive(ICouchDB& client, const std::string& dbName, const std::string& jobName,
                     const std::string& path) {
  // A file of its own beside the target: the target is replaced only by a
  // complete archive.
  std::string temporary = path + ".part-XXXXXX";
  // mkstemp reserves a unique name by creating an empty file; the descriptor is closed at once
  // because libzip opens the file by path.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw EGeneralError("Cannot write the job archive " + path + ": " + std::strerror(errno));
  ::close(fd);
  try {
    // Declared inside the try block so that the writer is destroyed, and its page folder removed,
    // before the handler deletes the temporary file.
    TArchiveWriter writer(temporary);
    writer.Add(kHeaderEntry,
               WriteJson(TJson{{"kind", kKind}, {"version", kVersion}, {"db_name", dbName}, {"job_name", jobName}}));
    WriteDocuments(client, dbName, writer);
    try {
      client.StartQuery();
      client.AddQueryParam("attachments", "true");  // the preview images travel inline
      writer.Add(kIndexEntry, WriteJson(client.GetDocument(kJobsIndexDB, jobName)));
    } catch (const ECouchError_NotFound&) {
      // a job without an index entry is archived without one
    }
    writer.Close();
    // Both names lie in the same folder, so the rename replaces an existing target in one step. It
    // must follow the close, which is what writes the zip.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
      throw EGeneralError("Cannot write the job archive " + path + ": " + std::strerror(errno));
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

// A linear search that relies on each document having an "_id", which reading the pages has
// already enforced.
const TJson* TJobArchive::Find(const std::string& id) const {
  for (const TJson& doc : docs)
    if (doc["_id"] == id) return &doc;
  return nullptr;
}

TJobArchiveReader::TJobArchiveReader(const std::string& path, const TZipLimits& limits, std::uint64_t maxPageBytes)
    : maxPageBytes_(maxPageBytes) {
  try {
    zip_ = std::make_unique<TZipReader>(path, limits, "archive");
  } catch (const EZipNotOpened&) {
    // A database file or anything else that is no zip; a zip that breaks
    // the limits says which.
    NotAnArchive(path);
  }
  const TZipEntry* headerEntry = zip_->Find(kHeaderEntry);
  if (!headerEntry) NotAnArchive(path);
  // Parsed without exceptions: broken JSON yields a discarded value, which is not an object and so
  // ends in the same refusal as a wrong kind or version.
  const TJson header = TJson::parse(zip_->ReadAll(*headerEntry), nullptr, false);
  if (!header.is_object() || TextMember(header, "kind") != kKind || header.value("version", TJson()) != kVersion)
    NotAnArchive(path);
  dbName_ = TextMember(header, "db_name");
  jobName_ = TextMember(header, "job_name");
  // The pointers refer to entries owned by the zip reader, so they are usable only as long as it
  // lives.
  std::map<std::string, const TZipEntry*> pages;  // in name order
  for (const TZipEntry& entry : zip_->Entries())
    if (!entry.folder && entry.plain && IsPageName(entry.name)) pages[entry.name] = &entry;
  for (const auto& [name, entry] : pages) pages_.push_back(entry);
}

TJobArchiveReader::~TJobArchiveReader() = default;

TJson TJobArchiveReader::ReadPage(std::size_t i) {
  const TZipEntry& entry = *pages_.at(i);
  // Checked against the entry's stated size before unpacking, so an oversized page is not loaded
  // first.
  if (entry.size > maxPageBytes_)
    zip_->Refuse(entry.name, "a page larger than " + std::to_string(maxPageBytes_) + " bytes");
  TJson page = ParseEntry(*zip_, entry);
  if (!page.is_array()) zip_->Refuse(entry.name, "not an array of documents");
  TJson carried = TJson::array();
  for (TJson& doc : page) {
    if (!doc.is_object()) zip_->Refuse(entry.name, "not an array of documents");
    const auto id = doc.find("_id");
    if (id == doc.end() || !id->is_string() || id->get<std::string>().empty())
      zip_->Refuse(entry.name, "a document without a text \"_id\"");
    // Design documents would bring scripts of their own to the server.
    if (!Carried(id->get<std::string>())) continue;
    carried.push_back(std::move(doc));
  }
  return carried;
}

TJson TJobArchiveReader::ReadIndex() {
  const TZipEntry* indexEntry = zip_->Find(kIndexEntry);
  if (!indexEntry) return nullptr;
  TJson index = ParseEntry(*zip_, *indexEntry);
  if (!index.is_object()) zip_->Refuse(kIndexEntry, "not a document");
  return index;
}

std::map<std::string, TJson> TJobArchiveReader::Scan(const std::set<std::string>& keep) {
  std::map<std::string, TJson> kept;
  std::set<std::string> seen;
  std::set<std::string> twice;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    TJson page = ReadPage(i);
    for (TJson& doc : page) {
      const std::string id = doc["_id"].get<std::string>();
      // Duplicates are gathered across all pages, including ids not asked for, and reported
      // together after the last page, so the error names each of them once.
      if (!seen.insert(id).second) twice.insert(id);
      if (keep.contains(id)) kept[id] = std::move(doc);
    }
  }
  if (!twice.empty()) {
    std::string ids;
    for (const auto& id : twice) ids += (ids.empty() ? "" : ", ") + id;
    throw EGeneralError("The archive holds documents more than once: " + ids);
  }
  return kept;
}

TJobArchive ReadJobArchive(const std::string& path, const TZipLimits& limits) {
  TJobArchiveReader reader(path, limits);
  TJobArchive archive;
  archive.dbName = reader.DbName();
  archive.jobName = reader.JobName();
  for (std::size_t i = 0; i < reader.PageCount(); ++i)
    for (TJson& doc : reader.ReadPage(i)) archive.docs.push_back(std::move(doc));
  archive.index = reader.ReadIndex();
  return archive;
}

}  // namespace vel
