/*
 * Imports target set files that lie in the standard folders into the target set database.
 * CollectFiles turns the requested codes into a list of paths, and ImportPass runs ImportFile over
 * that list twice, the second time without progress reports. FFailedFiles carries the result of
 * each file from the first pass to the second, and what is left in it is named in the error.
 */
#include "tasks/ParallelSetupTargetsets.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

#include "common/KnownFolders.h"
#include "common/Rounding.h"
#include "common/Str.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

bool TParallelSetupTargetsets::StandardFolder(const std::string& code, std::string& folder, std::string& prefix) {
  // Accepts one or two backslashes between kind and year, and the whole text must match.
  // "sheetfed\2013" leads to the folder ending in "PSO/sheetfed/2013/" and the prefix for 2013. On
  // a mismatch folder and prefix stay untouched.
  static const std::regex standard(R"(^(sheetfed|webfed)\\{1,2}(2013|2007)$)");
  std::smatch match;
  if (!std::regex_match(code, match, standard)) return false;
  const std::string year = match[2];
  folder = TKnownFolders::DocumentsZQ() + "Import/targetset/PSO/" + match[1].str() + "/" + year + "/";
  prefix = year == "2013" ? "ISO 12647-2 -2013" : "PSO_";
  return true;
}

void TParallelSetupTargetsets::CollectFiles(const TJson& codes) {
  if (!codes.is_array()) throw EGeneralError("Codes: a list of printing standards expected");
  for (const auto& code : codes) {
    std::string folder, prefix;
    // Codes that are not text or name no known standard are passed over without an error.
    if (!code.is_string() || !StandardFolder(code.get<std::string>(), folder, prefix)) continue;
    std::vector<std::string> found;
    std::error_code error;
    // A standard whose folder is missing has no files.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      std::error_code kindError;
      if (it->is_regular_file(kindError) && name.rfind(prefix, 0) == 0) found.push_back(folder + name);
    }
    // Directory iteration has no defined order; sorting makes the import order repeatable within a
    // code, while the codes keep the order they were given in.
    std::sort(found.begin(), found.end());
    FFilesList.insert(FFilesList.end(), found.begin(), found.end());
  }
}

TParallelSetupTargetsets::TFileResult TParallelSetupTargetsets::ImportFile(const std::string& path) {
  TJson docs = targetsetstore::ReadDocumentsFile(path);
  for (const auto& doc : docs) {
    if (!doc.is_object() || doc.value("type", TJson()) != "targetset") continue;
    const TJson name = doc.value("name", TJson());
    if (!name.is_string()) continue;
    const auto found = targetsetstore::FindTargetsetsByName(*FCouch, name.get<std::string>());
    // This loop runs to its end before anything is saved, so one target set name that already
    // exists leaves out the whole file, including its other documents.
    if (found.value.is_array() && !found.value.empty()) return TFileResult::Skipped;
  }
  bool saved = true;
  for (auto& doc : docs) {
    if (!doc.is_object()) continue;
    // CouchDB would refuse a revision that does not belong to the stored document as a conflict,
    // and a file's revision comes from elsewhere.
    doc.erase("_rev");
    try {
      FCouch->SaveDocument(targetsetstore::kTargetsetsDB, doc);
    } catch (const std::exception& e) {
      // The other documents are still tried; the task ends with an error.
      spdlog::error("Preinstalled target set {}: document {} not saved: {}", path, WriteJson(doc.value("_id", TJson())),
                    e.what());
      saved = false;
    }
    Pause(std::chrono::milliseconds(50));
  }
  return saved ? TFileResult::Saved : TFileResult::Failed;
}

void TParallelSetupTargetsets::ImportPass(bool reportProgress) {
  const std::size_t count = FFilesList.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& path = FFilesList[i];
    // A file skipped because its target set exists keeps what its last
    // import left.
    switch (ImportFile(path)) {
      // A file that failed in the first pass and is saved in the second is no longer reported. If
      // its target set was stored but another document was not, the second pass skips it and the
      // failure stays listed.
      case TFileResult::Saved: FFailedFiles.erase(path); break;
      case TFileResult::Failed: FFailedFiles.insert(path); break;
      case TFileResult::Skipped: break;
    }
    if (!reportProgress) continue;
    // Three files give 33, 67 and 100. An empty list never gets here, so count is not 0.
    const int progress = static_cast<int>(RoundHalfEven(static_cast<double>(i + 1) / static_cast<double>(count) * 100));
    // Sends a status when the whole number changes, not for each file: with 300 files the first
    // gives 0, which equals the starting value and is not reported.
    if (progress != FLastProgress) {
      FLastProgress = progress;
      currentStatus["progress"] = progress;
      SetStatus("progress");
    }
  }
}

void TParallelSetupTargetsets::Start() {
  TParallelBase::Start();
  if (!Parameters().Exists("Codes")) {
    SetError("parameters-invalid");
    return;
  }
  // Clears what an earlier Start on the same object left behind, since CollectFiles appends to the
  // list.
  FFilesList.clear();
  FFailedFiles.clear();
  FLastProgress = 0;
  try {
    CollectFiles(TJson::parse(Parameters()["Codes"].AsString()));
    ImportPass(true);
    Pause(std::chrono::milliseconds(100));
    // The second pass skips what the first stored and retries the rest.
    ImportPass(false);
    if (!FFailedFiles.empty()) {
      std::string names;
      for (const auto& path : FFailedFiles) names += (names.empty() ? "" : ", ") + FileName(path);
      SetError("Targetset documents could not be saved from: " + names);
    }
  } catch (const std::exception& e) {
    SetError(e.what());
  }
  SetStatus("done");
}

}  // namespace vel
