#include "documents/ConfigDesign.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "common/Encoding.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"
#include "documents/DesignInstall.h"

namespace vel {

namespace {

constexpr const char* kManifest = "CONFIG_DESIGNS";
constexpr const char* kJobsIndexDatabase = "velmora-jobs-report";

[[noreturn]] void BadManifest(const std::string& what) {
  throw EGeneralError("Invalid design manifest " + std::string(kManifest) + ": " + what);
}

TDatabaseDesign BuildDesign(const TJson& entry) {
  if (!entry.is_object()) BadManifest("a design entry is no object");
  const std::string database = entry.value("database", std::string());
  if (database.empty()) BadManifest("a design entry names no database");
  return TDatabaseDesign{database, TDesignDoc::FromManifest(entry, kManifest, database)};
}

void EnsureDatabase(ICouchDB& client, const std::string& database) {
  if (client.IsDatabaseAvailable(database)) return;
  try {
    client.CreateDatabase(database);
  } catch (const ECouchError_DbExists&) {
    // created by another program in the meantime
  }
}

// Unicode upper-case mapping independent of the process locale; null when
// the C library has no UTF-8 locale (ASCII letters are mapped regardless).
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::vector<TDatabaseDesign> CreateObjectDatabaseDesigns() {
  const TJson manifest = TDesignDoc::ReadManifest(kManifest);
  const auto designs = manifest.find("designs");
  if (designs == manifest.end() || !designs->is_array()) BadManifest("no \"designs\" array");
  std::vector<TDatabaseDesign> out;
  for (const auto& entry : *designs) out.push_back(BuildDesign(entry));
  return out;
}

int InstallObjectDatabaseDesigns(ICouchDB& client) {
  const std::vector<TDatabaseDesign> designs = CreateObjectDatabaseDesigns();
  int saved = 0;
  for (const auto& d : designs) {
    EnsureDatabase(client, d.database);
    if (InstallDesignDocument(client, d.database, d.design)) ++saved;
  }
  // The jobs index: its views list the jobs, its update handler stores job
  // scores; a fresh server has neither the database nor the design.
  EnsureDatabase(client, kJobsIndexDatabase);
  if (InstallDesignDocument(client, kJobsIndexDatabase, TDesignDoc::CreateJobsIndexDesign())) ++saved;
  return saved;
}

std::string SpotInkLookupKey(std::string_view inkName) {
  std::string key;
  key.reserve(inkName.size());
  const locale_t unicode = UnicodeLocale();
  for (std::size_t pos = 0; pos < inkName.size();) {
    bool valid = true;
    const char32_t cp = DecodeUtf8At(inkName, pos, valid);
    if (!valid) {
      key += static_cast<char>(cp);
      continue;
    }
    if (cp == U' ') continue;
    if (cp == U'\u00DF') {  // sharp s has no single upper-case letter
      key += "SS";
    } else if (cp < 0x80) {
      key += static_cast<char>(cp >= U'a' && cp <= U'z' ? cp - 32 : cp);
    } else {
      AppendUtf8(key, unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), unicode)) : cp);
    }
  }
  return key;
}

}  // namespace vel
