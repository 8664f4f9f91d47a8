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

[[noreturn]] void BadManifest(const std::string& what) {
  throw EGeneralError("Invalid design manifest " + std::string(kManifest) + ": " + what);
}

std::string Script(const TJson& resourceId, const std::string& where) {
  if (!resourceId.is_string() || resourceId.get<std::string>().empty()) BadManifest(where + " names no script");
  return TStr::ReadTextResource(resourceId.get<std::string>());
}

// name -> resource id members of "lists", "shows", "updates" or "lib".
template <class Add>
void AddScripts(const TJson& entry, const char* member, const std::string& id, Add add) {
  const auto found = entry.find(member);
  if (found == entry.end()) return;
  if (!found->is_object()) BadManifest(id + ": \"" + member + "\" is no object");
  for (const auto& [name, resource] : found->items()) add(name, Script(resource, id + " " + member + "/" + name));
}

TDatabaseDesign BuildDesign(const TJson& entry) {
  if (!entry.is_object()) BadManifest("a design entry is no object");
  const std::string database = entry.value("database", std::string());
  const std::string id = entry.value("_id", std::string());
  if (database.empty()) BadManifest("a design entry names no database");
  if (!id.starts_with("_design/") || id.size() == 8) BadManifest(database + ": \"" + id + "\" is no design id");
  const auto version = entry.find("version");
  if (version == entry.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1)
    BadManifest(database + " " + id + ": no version");

  TDatabaseDesign out{database, TDesignDoc{}};
  TDesignDoc& doc = out.design;
  doc._id = id;
  doc.language = "javascript";
  doc.version = version->get<std::int32_t>();
  const std::string where = database + " " + id;

  if (const auto views = entry.find("views"); views != entry.end()) {
    if (!views->is_object()) BadManifest(where + ": \"views\" is no object");
    for (const auto& [name, view] : views->items()) {
      if (!view.is_object()) BadManifest(where + " view " + name + " is no object");
      const std::string map = Script(view.contains("map") ? view["map"] : TJson(), where + " view " + name);
      std::string reduce;
      if (const auto r = view.find("reduce"); r != view.end()) {
        if (!r->is_string() || r->get<std::string>().empty()) BadManifest(where + " view " + name + ": bad reduce");
        reduce = r->get<std::string>();
        if (!reduce.starts_with("_")) reduce = Script(*r, where + " view " + name);
      }
      doc.AddView(name, map, reduce);
    }
  }
  AddScripts(entry, "lists", where, [&](const std::string& n, const std::string& s) { doc.AddList(n, s); });
  AddScripts(entry, "shows", where, [&](const std::string& n, const std::string& s) { doc.AddShow(n, s); });
  AddScripts(entry, "updates", where, [&](const std::string& n, const std::string& s) { doc.AddUpdate(n, s); });
  AddScripts(entry, "lib", where, [&](const std::string& n, const std::string& s) { doc.AddLib(n, s); });
  if (const auto validate = entry.find("validate_doc_update"); validate != entry.end())
    doc.AddValidateDocUpdate(Script(*validate, where + " validate_doc_update"));
  return out;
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
  TJson manifest;
  try {
    manifest = TJson::parse(TStr::ReadTextResource(kManifest));
  } catch (const TJson::exception& e) {
    BadManifest(e.what());
  }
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
