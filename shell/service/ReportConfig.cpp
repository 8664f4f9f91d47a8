// The command service: configuration, current-report, PDF configuration,
// language and company logo.
#include <fmt/format.h>
#include <glib.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <regex>

#include "common/KnownFolders.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/IniFiles.h"
#include "shell/service/PrivateFile.h"
#include "shell/FileDialogs.h"
#include "shell/service/ReportServer.h"
#include "tasks/ParallelUpdateAnyDocument.h"

namespace vel {

namespace {

constexpr const char* kCurrentId = "current-report";
constexpr const char* kPdfConfigId = "pdf_config";

// A language code: two or three letters, optionally a region after "-" or
// "_" ("pt-BR", "zh_TW"). Anything else never becomes part of a file name.
bool IsLanguageCode(const std::string& code) {
  static const std::regex pattern("[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})?");
  return std::regex_match(code, pattern);
}

TJson ReadLanguageFile(const std::string& code) {
  const std::string path = TKnownFolders::DocumentsZQ() + "lang/" + code + ".json";
  try {
    TJson texts = TJson::parse(TStr::ReadUnicodeSafe(path));
    if (texts.is_object()) return texts;
    spdlog::warn("{} holds no JSON object", path);
  } catch (const std::exception& e) {
    spdlog::info("Language file not read: {}", e.what());
  }
  return TJson::object();
}

// Sets [App] Language of an INI file, keeping its other lines; a section
// or key already there is matched ignoring case.
void WriteIniLanguage(const std::string& path, const std::string& code) {
  GKeyFile* file = g_key_file_new();
  std::error_code exists;
  if (std::filesystem::exists(path, exists)) {
    // The INI reader takes ";" comments too; the key file only "#" ones.
    std::string text = TStr::ReadUnicodeSafe(path), kept;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      const size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line[first] == ';') line[first] = '#';
      kept += line + "\n";
      start = end + 1;
    }
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file, kept.data(), kept.size(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
      // Never written over: the user's file stays as it is.
      const std::string reason = error ? error->message : "unknown error";
      g_clear_error(&error);
      g_key_file_free(file);
      throw EGeneralError("Cannot read " + path + ": " + reason);
    }
  }
  std::string group = "App", key = "Language";
  gsize count = 0;
  gchar** groups = g_key_file_get_groups(file, &count);
  for (gsize i = 0; i < count; ++i)
    if (g_ascii_strcasecmp(groups[i], "App") == 0) group = groups[i];
  g_strfreev(groups);
  gchar** keys = g_key_file_get_keys(file, group.c_str(), &count, nullptr);
  for (gsize i = 0; keys && i < count; ++i)
    if (g_ascii_strcasecmp(keys[i], "Language") == 0) key = keys[i];
  g_strfreev(keys);
  g_key_file_set_string(file, group.c_str(), key.c_str(), code.c_str());
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  const std::string text(data ? data : "", data ? length : 0);
  g_free(data);
  g_key_file_free(file);
  WritePrivateFile(path, text);
}

// A task's error status; null for any other message.
TJson TaskError(const std::string& text) {
  const TJson status = TJson::parse(text, nullptr, false);
  if (status.is_object() && status.value("error", false) == true) return status;
  return TJson();
}

// The number before the "-" of a revision; 0 for none.
long RevisionGeneration(const std::string& rev) {
  try {
    return rev.empty() ? 0 : std::stol(rev);
  } catch (const std::exception&) {
    return 0;
  }
}

// A field update's answer, unless a save of the page went over it meanwhile
// (an older revision would bring back what that save changed).
void TakeSavedConfig(TConfigReportDoc& held, const std::string& text) {
  const TJson saved = TJson::parse(text);
  if (RevisionGeneration(saved.value("_rev", std::string())) < RevisionGeneration(held._rev)) return;
  held = FromJson<TConfigReportDoc>(saved);
}

// Saves the configuration the page sent; `read` is the copy the page read
// it from. A switch of the watch or the language is saved by a task of its
// own and may have given the stored document a newer revision since: the
// members the page changed then go over that revision, and the switched
// members stay. `doc` becomes what was saved.
std::string SaveConfigOverSwitches(ICouchDB& couch, const std::string& db, TJson& doc, const TJson& read) {
  try {
    return couch.SaveDocumentRev(db, doc);
  } catch (const ECouchError_Conflict&) {
    if (doc.value("_rev", std::string()) != read.value("_rev", std::string())) throw;
  }
  TJson stored = couch.GetDocument(db, doc["_id"].get<std::string>());
  for (const auto& [key, value] : doc.items()) {
    if (key.empty() || key[0] == '_') continue;
    const auto was = read.find(key);
    if (was == read.end() || *was != value) stored[key] = value;
  }
  doc = std::move(stored);
  return couch.SaveDocumentRev(db, doc);
}

// The first source folder that this save gives no auto-match (the intake
// could not read its scans): its number and path; 0 when there is none. A
// pair the save leaves as it was read is not this save's doing.
std::pair<int, std::string> FolderWithoutAutoMatch(const TJson& doc, const TJson& read) {
  if (!doc.is_object()) return {0, ""};
  const auto text = [](const TJson& from, const std::string& key) {
    const auto it = from.find(key);
    return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (int n = 1; n <= 3; ++n) {
    const std::string folderKey = "folder_source_" + std::to_string(n);
    const std::string autoMatchKey = "automatch_source_" + std::to_string(n);
    const std::string folder = text(doc, folderKey);
    if (folder.empty() || !text(doc, autoMatchKey).empty()) continue;
    if (folder == text(read, folderKey) && text(read, autoMatchKey).empty()) continue;
    return {n, folder};
  }
  return {0, ""};
}

}  // namespace

std::optional<std::string> TReportServer::SaveConfigDoc(const std::string& rawDoc) {
  const TJson read = ToJson(FDataStore.configDoc);
  TJson doc = TJson::parse(rawDoc);
  if (const auto [n, folder] = FolderWithoutAutoMatch(doc, read); n != 0) {
    RaiseError("Settings not saved", fmt::format("Source folder {} ({}) has no auto-match setting. Choose the "
                                                 "auto-match setting for its scans, or clear the folder, and save again.",
                                                 n, folder));
    return std::nullopt;
  }
  if (!doc.is_object()) throw EGeneralError("The configuration is no JSON object");
  // The mail password is kept in the settings file only (SendTestMail).
  if (doc.contains("smtp_password")) doc["smtp_password"] = "";
  FDataStore.configDoc = FromJson<TConfigReportDoc>(doc);
  if (FRemoteMode) {
    // The file is the one start-up reads, whatever id the page sent.
    FDataStore.configDoc._id = kConfigId;
    SaveConfig();
    TakeSetupTargetsets();
    return "";
  }
  if (!doc.contains("_id") || !doc["_id"].is_string() || doc["_id"].get<std::string>().empty()) doc["_id"] = kConfigId;
  const std::string rev = SaveConfigOverSwitches(*FCouch, kCentralDB, doc, read);
  FDataStore.configDoc = FromJson<TConfigReportDoc>(doc);
  FDataStore.configDoc._rev = rev;
  // Printing standards chosen on the page wait for CheckNeededTargetsetSetup
  // as those of the start-up do.
  TakeSetupTargetsets();
  return FDataStore.configDoc._rev;
}

void TReportServer::SaveConfigString(const std::string& fieldName, const std::string& fieldValue) {
  if (fieldName.empty() || fieldName[0] == '_') throw EGeneralError("Not a configuration field: " + fieldName);
  if (FRemoteMode) {
    // Remote mode keeps its configuration in the local file only.
    TJson doc = ToJson(FDataStore.configDoc);
    if (fieldValue.empty())
      doc.erase(fieldName);
    else
      doc[fieldName] = fieldValue;
    FDataStore.configDoc = FromJson<TConfigReportDoc>(doc);
    SaveConfig();
    return;
  }
  StartSettingsTask(std::make_shared<TParallelUpdateAnyDocument>(),
                    {{"DatabaseName", TTaskValue(kCentralDB)},
                     {"DocumentName", TTaskValue(kConfigId)},
                     {"Fields", TTaskValue(fieldName)},
                     {fieldName, TTaskValue(fieldValue)}},
                    [this](const std::string& text) {
                      if (const TJson error = TaskError(text); !error.is_null()) {
                        spdlog::error("The configuration was not saved: {}", error.value("status", ""));
                        return;
                      }
                      TakeSavedConfig(FDataStore.configDoc, text);
                    });
}

void TReportServer::SaveAutoStartWatch(bool value) {
  if (FRemoteMode) {
    FDataStore.configDoc.startup_watch = value;
    SaveConfig();
    return;
  }
  StartSettingsTask(std::make_shared<TParallelUpdateAnyDocument>(),
                    {{"DatabaseName", TTaskValue(kCentralDB)},
                     {"DocumentName", TTaskValue(kConfigId)},
                     {"Fields", TTaskValue("startup_watch")},
                     {"startup_watch", TTaskValue(value)}},
                    [this](const std::string& text) {
                      if (const TJson error = TaskError(text); !error.is_null()) {
                        spdlog::error("The watch setting was not saved: {}", error.value("status", ""));
                        return;
                      }
                      TakeSavedConfig(FDataStore.configDoc, text);
                    });
}

void TReportServer::SaveJobListSort(const std::string& field, int direction) {
  StartSettingsTask(std::make_shared<TParallelUpdateAnyDocument>(),
                    {{"CouchAddress", TTaskValue(CurrentDocAddress())},
                     {"DatabaseName", TTaskValue(kCentralDB)},
                     {"DocumentName", TTaskValue(kCurrentId)},
                     {"Fields", TTaskValue("jobs_list_sort_field|jobs_list_sort_direction")},
                     {"jobs_list_sort_field", TTaskValue(field)},
                     {"jobs_list_sort_direction", TTaskValue(direction)}},
                    [this](const std::string& text) { CallbackCurrentDoc(text); });
}

std::string TReportServer::GetCurrentDoc() {
  FromJson(FCouch->GetDocument(kCentralDB, kCurrentId), FDataStore.currentDoc);
  return WriteJson(ToJson(FDataStore.currentDoc));
}

void TReportServer::CallbackCurrentDoc(const std::string& rawString) {
  const TJson doc = TJson::parse(rawString, nullptr, false);
  if (!doc.is_object() || doc.value("error", false) == true) {
    spdlog::error("The current-report document was not updated: {}", rawString);
    return;
  }
  FDataStore.currentDoc = FromJson<TCurrentReportDoc>(doc);
}

std::string TReportServer::GetPDFConfig() {
  try {
    FromJson(FCouch->GetDocument(kCentralDB, kPdfConfigId), FDataStore.pdfConfigDoc);
    return WriteJson(ToJson(FDataStore.pdfConfigDoc));
  } catch (const std::exception& e) {
    spdlog::info("No PDF configuration: {}", e.what());
    return WriteJson(ToJson(TPDFConfigDoc{}));
  }
}

void TReportServer::SavePDFConfig(const std::string& rawDoc) {
  const std::string rev = FDataStore.pdfConfigDoc._rev;
  TPDFConfigDoc doc = FromJson<TPDFConfigDoc>(TJson::parse(rawDoc));
  doc._rev = rev;
  TJson json = ToJson(doc);
  doc._rev = FCouch->SaveDocumentRev(kCentralDB, json);
  FDataStore.pdfConfigDoc = std::move(doc);
}

void TReportServer::SetLanguage(const std::string& requested) {
  if (!IsLanguageCode(requested)) {
    spdlog::warn("Not a language code: {}", requested);
    return;
  }
  const std::string code = requested == "jp" ? "ja" : requested;
  FDataStore.languageDoc = ReadLanguageFile(code);
  if (FRemoteMode) {
    WriteIniLanguage(TIniFiles::AppDataIniPath(FOptions.programIni), code);
    FDataStore.configDoc.language = code;
  } else {
    StartSettingsTask(std::make_shared<TParallelUpdateAnyDocument>(),
                      {{"DatabaseName", TTaskValue(kCentralDB)},
                       {"DocumentName", TTaskValue(kConfigId)},
                       {"Fields", TTaskValue("language")},
                       {"language", TTaskValue(code)}},
                      [this](const std::string& text) {
                        if (const TJson error = TaskError(text); !error.is_null()) {
                          spdlog::error("The language was not saved: {}", error.value("status", ""));
                          return;
                        }
                        TakeSavedConfig(FDataStore.configDoc, text);
                      });
  }
  Broadcast(std::string(broadcast::kNewLanguage));
}

void TReportServer::BrowseForImageFile(const std::string& currentPath,
                                       std::function<void(const std::string&)> answer) {
  TFileDialogOptions options;
  options.filters = {{"Common Graphic Files", "*.png;*.jpg;*.jpeg"}};
  options.fileName = currentPath;
  if (!currentPath.empty()) options.startFolder = std::filesystem::path(currentPath).parent_path().string();
  auto chosen = [this, alive = std::weak_ptr<bool>(FSettingsAlive), answer](const std::vector<std::string>& paths) {
    const auto flag = alive.lock();
    if (!flag || !*flag) return;
    std::string path;
    if (!paths.empty()) {
      try {
        UploadLogoToCouch(paths.front());
        path = paths.front();
      } catch (const std::exception& e) {
        RaiseError("Error on initialization", e.what());
      }
    }
    if (answer) answer(path);
  };
  try {
    if (!FSettingsDialogs) throw EGeneralError("No file dialogs");
    FSettingsDialogs->Open(options, std::move(chosen));
  } catch (const std::exception& e) {
    spdlog::error("The image dialog cannot be shown: {}", e.what());
    RaiseDialogError();
    if (answer) answer("");
  }
}

void TReportServer::UploadLogoToCouch(const std::string& filePath) {
  const std::string name = "logo" + std::filesystem::path(filePath).extension().string();
  TJson doc;
  try {
    doc = FCouch->GetDocument(kCentralDB, "logo");
    doc["file_name"] = name;
  } catch (const ECouchError_NotFound&) {
    doc = {{"_id", "logo"}, {"file_name", name}};
  }
  const std::string rev = FCouch->SaveDocumentRev(kCentralDB, doc);
  FCouch->SaveAttachment(kCentralDB, "logo", rev, filePath, name);
}

}  // namespace vel
