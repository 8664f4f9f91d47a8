#pragma once
// The two description files of an update package and the database file of a
// "{couch}" entry, as records with their JSON mapping.
#include <string>
#include <vector>

#include "couch/Json.h"

namespace vel {

// config.json: {"app": full path of the program to start after the update,
// "couch": the database server's data folder (kept for older packages; the
// databases are loaded through the server)}.
struct TUpdateConfig {
  std::string app;
  std::string couch;
};
void from_json(const TJson& json, TUpdateConfig& config);

// One element of manifest.json's "files".
struct TManifestFile {
  std::string source;  // file name inside the package
  std::string target;  // "{app}", "{couch}" or a folder path
};
void from_json(const TJson& json, TManifestFile& file);

// manifest.json: {"files": [...]}.
struct TManifest {
  std::vector<TManifestFile> files;
};
void from_json(const TJson& json, TManifest& manifest);

// The JSON object of a text file whose byte-order mark selects its encoding.
// Throws EGeneralError naming the file.
TJson ReadJsonObject(const std::string& path);

// The documents of a database file: {"docs": [{"_id": ..., ...}, ...]}.
// Throws EGeneralError naming the file.
TJson ReadDatabaseDocuments(const std::string& path);

}  // namespace vel
