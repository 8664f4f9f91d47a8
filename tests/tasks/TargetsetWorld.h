#pragma once
// The databases the target-set tasks meet (target sets, the central database
// of an older installation, the standard colours), emptied for every test,
// with a scratch folder for target-set files.
#include <map>
#include <string>

#include "documents/ConfigDesign.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {

inline constexpr const char* kTargetsetsDB = "velmora-targetsets";
inline constexpr const char* kCentral = "velmora-central";
inline constexpr const char* kColors = "velmora-colors";

inline TJson TargetsetFixture(const std::string& id, const std::string& name) {
  return {{"_id", id}, {"type", "targetset"}, {"name", name}, {"tvi_formula", "tvi_density"}};
}

inline TJson InktargetFixture(const std::string& id, const std::string& targetsetId, const std::string& colorId,
                              std::vector<double> lab) {
  return {{"_id", id},          {"type", "inktarget"}, {"targetset_id", targetsetId},
          {"color", colorId},   {"color_id", colorId}, {"lab", {{"target", lab}}},
          {"density", {{"target", 1.2}}}};
}

class TargetsetWorld : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    for (const char* db : {kTargetsetsDB, kCentral, kColors}) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
    EnsureDatabase(kColors);
  }

  void TearDown() override { TTaskSettings::SetBodyPauses(true); }

  // The documents of a database by id, design documents left out.
  std::map<std::string, TJson> Documents(const std::string& db) {
    client->StartQuery();
    client->AddQueryParam("include_docs", "true");
    std::map<std::string, TJson> docs;
    for (const auto& row : client->GetAllDocs(db)) {
      const std::string id = row["id"];
      if (id.rfind("_design/", 0) != 0) docs[id] = row["doc"];
    }
    return docs;
  }

  // The "status" of each message, in order.
  static std::vector<std::string> Statuses(const std::vector<TJson>& messages) {
    std::vector<std::string> statuses;
    for (const auto& message : messages) statuses.push_back(message.value("status", std::string()));
    return statuses;
  }

  TempFolder temp;
};

}  // namespace vel::test
