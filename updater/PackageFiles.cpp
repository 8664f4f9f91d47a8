/*
 * Reads a package's JSON files and turns them into typed records, with a message for each kind of
 * malformed content. ReadJsonObject is the common entry; the from_json overloads are found by the
 * JSON library when a caller asks for a record with get.
 */
#include "updater/PackageFiles.h"

#include "common/App.h"
#include "common/Str.h"

namespace vel {

namespace {

// A missing key and a null both give an empty text, so callers must check the fields they require;
// a number or list throws.
std::string Text(const TJson& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return {};
  if (!it->is_string()) throw EGeneralError(std::string("\"") + key + "\" is not a text");
  return it->get<std::string>();
}

}  // namespace

void from_json(const TJson& json, TUpdateConfig& config) {
  config.app = Text(json, "app");
  config.couch = Text(json, "couch");
}

void from_json(const TJson& json, TManifestFile& file) {
  if (!json.is_object()) throw EGeneralError("A manifest entry is not an object");
  file.source = Text(json, "source");
  file.target = Text(json, "target");
}

void from_json(const TJson& json, TManifest& manifest) {
  const auto it = json.find("files");
  if (it == json.end() || !it->is_array()) throw EGeneralError("The manifest has no \"files\" list");
  // Converts every element through the TManifestFile overload, so one bad entry fails the whole
  // manifest. An empty list is accepted.
  manifest.files = it->get<std::vector<TManifestFile>>();
}

TJson ReadJsonObject(const std::string& path) {
  std::string text = TApp::ReadFileUsingStringList(path);
  // A UTF-8 byte order mark, three bytes long, is removed before parsing.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // With exceptions switched off, a syntax error gives a discarded value, which is reported below
  // with the file's path.
  TJson json = TJson::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw EGeneralError("Error reading file " + path + ": not a JSON object");
  return json;
}

TJson ReadDatabaseDocuments(const std::string& path) {
  const TJson json = ReadJsonObject(path);
  const auto docs = json.find("docs");
  if (docs == json.end() || !docs->is_array()) throw EGeneralError("Error reading file " + path + ": no \"docs\" list");
  // Every document needs a text "_id"; an empty list passes and leads to an empty database.
  for (const auto& doc : *docs)
    if (!doc.is_object() || !doc.contains("_id") || !doc["_id"].is_string())
      throw EGeneralError("Error reading file " + path + ": a document without \"_id\"");
  return *docs;
}

}  // namespace vel
