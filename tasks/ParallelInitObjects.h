#pragma once
// Loads the colour objects the page offers for selection, each as an object
// from the view key (the object's name) to its document: "presses" (every
// press completed with the press record's defaults) and "targetsets" always,
// "spot_targetsets", "scoring" and "automatch" when "LoadOnly" is empty or
// names that kind ("scoring" loads the scoring sheets, any other text none of
// the three). Target sets come from the target-set database (the central one
// where an older installation kept them), spot target sets from the spot
// database, the others from "DatabaseName". Status "done", or the error of
// the first kind that failed ("Error loading presses", ...), with the kinds
// loaded before it.
//
// Parameters: "DatabaseName" (required), "LoadOnly".
#include <chrono>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelInitObjects : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

  // The rows of a view read with their documents as key -> document; rows
  // without a key (or with an empty one) are skipped.
  static TJson ObjectsByKey(const TJson& rows);

 private:
  // Rows of the view "config"/view of the database, with their documents.
  TJson ConfigView(const std::string& view, const std::string& database);

  std::string FDBName;
};

}  // namespace vel
