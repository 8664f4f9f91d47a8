/*
 * Turns design manifests into TDesignDoc records and those records into the JSON that is stored. A
 * Create call names a manifest resource, ReadManifest parses it, and FromManifest checks the
 * entry, loads the script behind each resource id and hands the source to the Add methods. ToJson
 * then writes the record through the field table and removes what was never set. The revision
 * stays empty on this path, so whoever saves over a stored document must fill it in first.
 */
#include "documents/DesignDoc.h"

#include <cstdint>

#include "common/Str.h"

namespace vel {

namespace {

constexpr const char* kAcceptAll = "function (newDoc, oldDoc, userCtx) { return true; }";

// Creates the script object on first use.
TJson& ScriptObject(TJson& member) {
  // Anything that is not an object is replaced, so an earlier non-object value is lost. The
  // reference returned is the member itself, which lets the Add methods assign straight into it.
  if (!member.is_object()) member = TJson::object();
  return member;
}

std::string Script(const std::string& resource) { return TStr::ReadTextResource(resource); }

}  // namespace

const TFieldTable<TDesignDoc>& TDesignDoc::Fields() {
  using D = TDesignDoc;
  // Defaults belong to this table, not to the struct: a plainly constructed TDesignDoc has version
  // 0 and an empty language until something sets them.
  static const TFieldTable<D> table(Field("_id", &D::_id), Field("_rev", &D::_rev),
                                    Field("language", &D::language).Default("javascript"),
                                    Field("version", &D::version).Default(1), Field("views", &D::views),
                                    Field("lists", &D::lists), Field("updates", &D::updates),
                                    Field("shows", &D::shows), Field("lib", &D::lib),
                                    Field("validate_doc_update", &D::validate_doc_update).Default(kAcceptAll));
  return table;
}

// The view is built aside and then assigned whole. Adding a name a second time therefore replaces
// the old view, and an earlier "reduce" does not survive when the new view has none.
void TDesignDoc::AddView(const std::string& name, const std::string& map, const std::string& reduce) {
  TJson view = TJson::object();
  view["map"] = map;
  if (!reduce.empty()) view["reduce"] = reduce;
  ScriptObject(views)[name] = std::move(view);
}

// As with the three methods below, a name that is already there gets the new source.
void TDesignDoc::AddList(const std::string& name, const std::string& map) { ScriptObject(lists)[name] = map; }
void TDesignDoc::AddShow(const std::string& name, const std::string& func) { ScriptObject(shows)[name] = func; }
void TDesignDoc::AddUpdate(const std::string& name, const std::string& func) { ScriptObject(updates)[name] = func; }
void TDesignDoc::AddLib(const std::string& name, const std::string& func) { ScriptObject(lib)[name] = func; }
void TDesignDoc::AddValidateDocUpdate(const std::string& func) { validate_doc_update = func; }

ordered_json ToJson(const TDesignDoc& doc) {
  ordered_json out = ordered_json::object();
  TDesignDoc::Fields().Write(doc, out);
  // Unset means absent: no null script objects, no empty id or revision.
  for (const char* key : {"_id", "_rev"}) {
    // A document without "_rev" is a new one to CouchDB, while an update has to carry the current
    // revision.
    if (out[key] == "") out.erase(key);
  }
  for (const char* key : {"views", "lists", "updates", "shows", "lib"}) {
    // Only null is dropped. A script object that exists but is empty, such as one read back as {},
    // is kept.
    if (out[key].is_null()) out.erase(key);
  }
  return out;
}

// Going through ToJson keeps the text free of the same unset members as the JSON value.
std::string WriteJson(const TDesignDoc& doc) { return WriteJson(ToJson(doc)); }

TDesignDoc TDesignDoc::FromManifest(const TJson& entry, const std::string& manifest, const std::string& where) {
  const std::string in = where.empty() ? std::string() : where + " ";
  // Returns the exception instead of throwing it, so each call site has a visible throw. A list
  // without a script in "_design/job" reads "... _design/job lists/byName names no script".
  const auto bad = [&](const std::string& what) -> EGeneralError {
    return EGeneralError("Invalid design manifest " + manifest + ": " + in + what);
  };
  if (!entry.is_object()) throw bad("a design entry is no object");
  const std::string id = entry.value("_id", std::string());
  // The prefix "_design/" is 8 characters long, so a size of exactly 8 means that no name follows
  // it.
  if (!id.starts_with("_design/") || id.size() == 8) throw bad("\"" + id + "\" is no design id");
  const auto version = entry.find("version");
  // The order matters: presence is tested before the iterator is used, and the type before the
  // value is read. The upper bound keeps the later read as a 32-bit number exact, so 2147483647
  // passes and 2147483648 is refused. 2.0 is refused too, because it is not stored as an integer.
  if (version == entry.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1 ||
      version->get<std::int64_t>() > INT32_MAX)
    throw bad(id + ": no version");
  // Checks that the value is a non-empty string before loading it as a resource id, so a wrong
  // type is reported with the design id and the member's place in the manifest.
  const auto script = [&](const TJson& resourceId, const std::string& member) {
    if (!resourceId.is_string() || resourceId.get<std::string>().empty()) throw bad(id + " " + member + " names no script");
    return Script(resourceId.get<std::string>());
  };
  // name -> resource id members of "lists", "shows", "updates" or "lib".
  const auto scripts = [&](const char* member, auto add) {
    const auto found = entry.find(member);
    // An absent member is allowed. The record's member then stays null and ToJson leaves it out.
    if (found == entry.end()) return;
    if (!found->is_object()) throw bad(id + ": \"" + member + "\" is no object");
    for (const auto& [name, resource] : found->items()) add(name, script(resource, std::string(member) + "/" + name));
  };

  TDesignDoc doc;
  doc._id = id;
  doc.language = "javascript";
  // Fits without loss because of the range check above.
  doc.version = version->get<std::int32_t>();
  if (const auto views = entry.find("views"); views != entry.end()) {
    if (!views->is_object()) throw bad(id + ": \"views\" is no object");
    for (const auto& [name, view] : views->items()) {
      if (!view.is_object()) throw bad(id + " view " + name + " is no object");
      // A const JSON object must not be indexed with a key it lacks, hence the contains test. A
      // missing "map" is passed on as null, which script() rejects, so every view needs a map.
      const std::string map = script(view.contains("map") ? view["map"] : TJson(), "view " + name);
      std::string reduce;
      if (const auto r = view.find("reduce"); r != view.end()) {
        // "reduce" may be left out, but when present it must be a non-empty string; null or "" is
        // an error and does not mean "no reduce".
        if (!r->is_string() || r->get<std::string>().empty()) throw bad(id + " view " + name + ": bad reduce");
        // The leading underscore decides: "_sum" is kept as it stands, while any other text is
        // taken as a resource id and replaced by that script's source.
        reduce = r->get<std::string>();
        // "_sum", "_count", "_stats": the server's own reduce functions
        if (!reduce.starts_with("_")) reduce = script(*r, "view " + name + " reduce");
      }
      // An empty reduce tells AddView to leave the member out.
      doc.AddView(name, map, reduce);
    }
  }
  scripts("lists", [&](const std::string& n, const std::string& s) { doc.AddList(n, s); });
  scripts("shows", [&](const std::string& n, const std::string& s) { doc.AddShow(n, s); });
  scripts("updates", [&](const std::string& n, const std::string& s) { doc.AddUpdate(n, s); });
  scripts("lib", [&](const std::string& n, const std::string& s) { doc.AddLib(n, s); });
  if (const auto validate = entry.find("validate_doc_update"); validate != entry.end())
    doc.AddValidateDocUpdate(script(*validate, "validate_doc_update"));
  return doc;
}

TJson TDesignDoc::ReadManifest(const std::string& manifest) {
  try {
    return TJson::parse(TStr::ReadTextResource(manifest));
  } catch (const TJson::exception& e) {
    // Parse errors do not know which resource they came from, so the manifest name is added here.
    throw EGeneralError("Invalid design manifest " + manifest + ": " + e.what());
  }
}

TDesignDoc TDesignDoc::FromManifestResource(const std::string& manifest) {
  // The whole manifest is a single entry here, so no position is passed for the error text.
  return FromManifest(ReadManifest(manifest), manifest);
}

TDesignDoc TDesignDoc::CreateJobDesign() { return FromManifestResource("JOB_DESIGN"); }
TDesignDoc TDesignDoc::CreateReportDesign() { return FromManifestResource("REPORT_DESIGN"); }
TDesignDoc TDesignDoc::CreateG7Design() { return FromManifestResource("G7_DESIGN"); }
TDesignDoc TDesignDoc::CreateJobsIndexDesign() { return FromManifestResource("JOBS_DESIGN"); }
TDesignDoc TDesignDoc::CreateImportDesign() { return FromManifestResource("IMPORT_DESIGN"); }

}  // namespace vel
