#pragma once
// Sets a list of typed fields of one document of any database and saves it,
// creating the document when it does not exist; answers with the saved
// document as compact JSON text (unless the owner cancelled the task).
//
// Parameters: "DatabaseName", "DocumentName", "Fields" (names joined by "|"
// or blanks), all required; one parameter per field name whose kind decides
// the stored JSON type (integer, Boolean, text, real; an empty text removes
// the field); "IsJSONString" (texts are JSON objects), "JSONField" ("array":
// the field values are JSON array texts), "array_" + name (a JSON array text
// stored as that field); "CouchAddress" (root URL of another server, the
// account stays).
#include <chrono>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelUpdateAnyDocument : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }

  // The field names of a "Fields" text: separated by "|" and blanks, empty
  // names dropped.
  static std::vector<std::string> SplitFieldNames(const std::string& fields);
  // Sets the listed fields of doc from the parameters.
  static void ApplyFields(TJson& doc, const std::vector<std::string>& names, const TTaskParameters& params);
};

}  // namespace vel
