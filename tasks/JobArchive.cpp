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

bool Carried(const std::string& id) {
  return id.rfind("_design/", 0) != 0 && id.rfind("_local/", 0) != 0;
}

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
    if (!::mkdtemp(folder.data())) Failed(std::strerror(errno));
    folder_ = folder;
    int error = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za_) Failed("cannot create the zip");
  }
  ~TArchiveWriter() {
    if (za_) zip_discard(za_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;

  void Add(const std::string& name, const std::string& text) {
    const std::string file = folder_ + "/" + std::to_string(++files_);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out.flush()) Failed("cannot write " + file);
    }
    zip_source_t* source = zip_source_file(za_, file.c_str(), 0, -1);
    if (!source || zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      Failed(zip_strerror(za_));
    }
  }

  void Close() {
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

void WriteDocuments(ICouchDB& client, const std::string& dbName, TArchiveWriter& writer) {
  TJson page = TJson::array();
  std::size_t pages = 0;
  std::string lastKey;
  bool first = true;
  for (;;) {
    client.StartQuery();
    client.AddQueryParam("include_docs", "true");
    client.AddQueryParam("attachments", "true");
    client.AddQueryParam("limit", std::to_string(kJobArchivePageSize));
    if (!first) {
      client.AddQueryParam("startkey", WriteJson(TJson(lastKey)));
      client.AddQueryParam("skip", "1");
    }
    const TJson rows = client.GetAllDocs(dbName);
    for (const TJson& row : rows) {
      lastKey = row.value("id", "");
      const auto doc = row.find("doc");
      if (doc == row.end() || !doc->is_object() || !Carried(lastKey)) continue;
      page.push_back(*doc);
      if (page.size() == kJobArchivePageSize) {
        writer.Add(PageName(++pages), WriteJson(page));
        page = TJson::array();
      }
    }
    first = false;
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
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw EGeneralError("Cannot write the job archive " + path + ": " + std::strerror(errno));
  ::close(fd);
  try {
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
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
      throw EGeneralError("Cannot write the job archive " + path + ": " + std::strerror(errno));
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

const TJson* TJobArchive::Find(const std::string& id) const {
  for (const TJson& doc : docs)
    if (doc["_id"] == id) return &doc;
  return nullptr;
}

TJobArchive ReadJobArchive(const std::string& path, const TZipLimits& limits) {
  std::unique_ptr<TZipReader> reader;
  try {
    reader = std::make_unique<TZipReader>(path, limits, "archive");
  } catch (const EZipNotOpened&) {
    // A database file or anything else that is no zip; a zip that breaks
    // the limits says which.
    NotAnArchive(path);
  }
  const TZipEntry* headerEntry = reader->Find(kHeaderEntry);
  if (!headerEntry) NotAnArchive(path);
  const TJson header = TJson::parse(reader->ReadAll(*headerEntry), nullptr, false);
  if (!header.is_object() || TextMember(header, "kind") != kKind || header.value("version", TJson()) != kVersion)
    NotAnArchive(path);

  TJobArchive archive;
  archive.dbName = TextMember(header, "db_name");
  archive.jobName = TextMember(header, "job_name");
  std::map<std::string, const TZipEntry*> pages;  // in name order
  for (const TZipEntry& entry : reader->Entries())
    if (!entry.folder && entry.plain && IsPageName(entry.name)) pages[entry.name] = &entry;
  for (const auto& [name, entry] : pages) {
    TJson page = ParseEntry(*reader, *entry);
    if (!page.is_array()) reader->Refuse(name, "not an array of documents");
    for (TJson& doc : page) {
      if (!doc.is_object()) reader->Refuse(name, "not an array of documents");
      const auto id = doc.find("_id");
      if (id == doc.end() || !id->is_string() || id->get<std::string>().empty())
        reader->Refuse(name, "a document without a text \"_id\"");
      // Design documents would bring scripts of their own to the server.
      if (!Carried(id->get<std::string>())) continue;
      archive.docs.push_back(std::move(doc));
    }
  }
  if (const TZipEntry* indexEntry = reader->Find(kIndexEntry)) {
    archive.index = ParseEntry(*reader, *indexEntry);
    if (!archive.index.is_object()) reader->Refuse(kIndexEntry, "not a document");
  }
  return archive;
}

}  // namespace vel
