#pragma once
// First-run installation of the preinstalled target-set files of the chosen
// printing standards ("Codes": a JSON array such as ["sheetfed\\2013"]).
// The files lie in the documents folder under ZQ/Import/targetset/PSO/<press
// kind>/<year>/; every document of a file whose target set is not installed
// yet is saved into the target-set database. Reports "progress" (percent of
// the files) during the first of two passes, then "done", or an error naming
// the files whose documents could not all be saved.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelSetupTargetsets : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

  // The folder of a standard's preinstalled files, with a trailing "/", and
  // the prefix their file names begin with; false for a code that names no
  // standard ("sheetfed" or "webfed", one or two backslashes, "2013" or
  // "2007", exactly).
  static bool StandardFolder(const std::string& code, std::string& folder, std::string& prefix);

 private:
  // Adds the matching files of each code's folder, sorted by name.
  void CollectFiles(const TJson& codes);
  // One pass over the files; the first reports the progress.
  void ImportPass(bool reportProgress);
  enum class TFileResult { Skipped, Saved, Failed };
  // Saves the file's documents unless its target set exists already.
  TFileResult ImportFile(const std::string& path);

  std::vector<std::string> FFilesList;
  std::set<std::string> FFailedFiles;  // a document could not be saved at the file's last import
  int FLastProgress = 0;
};

}  // namespace vel
