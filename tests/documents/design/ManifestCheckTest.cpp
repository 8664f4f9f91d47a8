// The resource generator refuses to build the program when a design manifest
// names a script that is not among the resources.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "tests/common/TempFolder.h"

namespace vel {
namespace {

// Runs the resource generator on small made-up resource folders and checks whether it writes its
// source file. Generate writes the scripts and a list of their paths to a temporary folder, starts
// the tool as a child process and returns its success, its output and whether the source file
// exists. One test feeds it faulty manifests and expects a refusal with a precise message, the
// other feeds it acceptable files and expects success. Both add exactly one file to the two
// scripts that Generate supplies.
struct TGeneratorRun {
  bool succeeded = false;
  std::string output;
  bool wroteSource = false;
};

// Runs the generator over a resource folder holding two scripts and the given
// files (path below the folder -> content).
TGeneratorRun Generate(const std::vector<std::pair<std::string, std::string>>& files) {
  // The folder has to outlive the run: the return value, including the look for the source file,
  // is worked out before the folder is destroyed.
  test::TempFolder folder;
  std::string list;
  const auto add = [&](const std::string& name, const std::string& bytes) {
    // Puts the file into the folder and its path into the list, one per line, so the list can be
    // written only after the last add.
    list += folder.Write("resources/" + name, bytes) + "\n";
  };
  add("design/sample/SAMPLE_VIEW_A.js", "function (doc) { emit(doc._id, 1); }\n");
  add("design/sample/SAMPLE_REDUCE_OBJECTS.js", "function (keys, values, rereduce) { return 0; }\n");
  for (const auto& [name, bytes] : files) add(name, bytes);
  folder.Write("list.txt", list);
  const std::string out = folder / "generated/resources.cpp";
  const ChildResult run = RunAndCapture(
      {{VEL_EMBED_TOOL, out, folder / "resources", folder / "list.txt"}, "", {}}, std::chrono::seconds(60));
  // A tool that can't be started also counts as not succeeded below, so this check keeps the
  // refusal test from passing without any run.
  EXPECT_TRUE(run.started) << run.error;
  return {run.started && run.exitStatus == 0, run.output, std::filesystem::exists(out)};
}

TEST(DesignManifestCheck, AManifestNamingAMissingScriptFailsTheBuild) {
  // One fault per case. In the case with two designs the first is complete, so the tool has to go
  // on past it to find the second one's missing script.
  const struct {
    const char* what;
    const char* manifest;
    const char* fault;
  } cases[] = {
      {"view map", R"({"_id": "_design/s", "version": 1, "views": {"v": {"map": "SAMPLE_VIEW_GONE"}}})",
       "_design/s view \"v\" map names the script \"SAMPLE_VIEW_GONE\", which is not a resource"},
      {"scripted reduce",
       R"({"_id": "_design/s", "version": 1, "views": {"v": {"map": "SAMPLE_VIEW_A", "reduce": "SAMPLE_SUM"}}})",
       "_design/s view \"v\" reduce names the script \"SAMPLE_SUM\", which is not a resource"},
      {"list", R"({"_id": "_design/s", "version": 1, "lists": {"l": "SAMPLE_LIST"}})",
       "_design/s lists \"l\" names the script \"SAMPLE_LIST\", which is not a resource"},
      {"show", R"({"_id": "_design/s", "version": 1, "shows": {"s": "SAMPLE_SHOW"}})",
       "_design/s shows \"s\" names the script \"SAMPLE_SHOW\", which is not a resource"},
      {"update", R"({"_id": "_design/s", "version": 1, "updates": {"u": "SAMPLE_UPDATE"}})",
       "_design/s updates \"u\" names the script \"SAMPLE_UPDATE\", which is not a resource"},
      {"library", R"({"_id": "_design/s", "version": 1, "lib": {"x": "SAMPLE_LIB"}})",
       "_design/s lib \"x\" names the script \"SAMPLE_LIB\", which is not a resource"},
      {"validation", R"({"_id": "_design/s", "version": 1, "validate_doc_update": "SAMPLE_VALIDATE"})",
       "_design/s validate_doc_update names the script \"SAMPLE_VALIDATE\", which is not a resource"},
      {"no script named", R"({"_id": "_design/s", "version": 1, "views": {"v": {"reduce": "_sum"}}})",
       "_design/s view \"v\" map names no script"},
      {"entry of a manifest of several databases",
       R"({"designs": [{"database": "d", "_id": "_design/ok", "version": 1, "views": {"v": {"map": "SAMPLE_VIEW_A"}}},
                       {"database": "d", "_id": "_design/s", "version": 1, "shows": {"s": "SAMPLE_SHOW"}}]})",
       "_design/s shows \"s\" names the script \"SAMPLE_SHOW\", which is not a resource"},
      {"broken JSON", R"({"_id": "_design/s", )", "is no valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TGeneratorRun run = Generate({{"design/sample/SAMPLE_DESIGN.json", c.manifest}});
    EXPECT_FALSE(run.succeeded);
    // A refused build has to leave no source file behind that a later build step could pick up.
    EXPECT_FALSE(run.wroteSource);
    // The message is searched in pieces, so the test doesn't depend on the path of the temporary
    // folder, which differs from run to run.
    EXPECT_NE(run.output.find("design manifest "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("SAMPLE_DESIGN.json"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.fault), std::string::npos) << run.output;
  }
}

TEST(DesignManifestCheck, CompleteManifestsAndOtherFilesBuild) {
  // Covers what must not be refused: a reduce such as _stats that is built into CouchDB,
  // sample_view_a standing for SAMPLE_VIEW_A.js, and a JSON file that has a map member but isn't a
  // design manifest.
  const struct {
    const char* what;
    const char* path;
    const char* content;
  } cases[] = {
      {"built-in and scripted reduces, names in any case",
       "design/sample/SAMPLE_DESIGN.json",
       R"({"_id": "_design/s", "version": 3,
           "views": {"a": {"map": "SAMPLE_VIEW_A", "reduce": "_stats"},
                     "b": {"map": "sample_view_a", "reduce": "SAMPLE_REDUCE_OBJECTS"}},
           "lists": {"l": "SAMPLE_VIEW_A"}, "validate_doc_update": "SAMPLE_VIEW_A"})"},
      {"manifest of several databases", "design/sample/SAMPLE_DESIGNS.json",
       R"({"designs": [{"database": "d", "_id": "_design/s", "version": 1, "views": {"v": {"map": "SAMPLE_VIEW_A"}}}]})"},
      {"a JSON resource that is no manifest", "design/curves/SAMPLE_CURVES.json", R"({"map": "SAMPLE_GONE"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TGeneratorRun run = Generate({{c.path, c.content}});
    EXPECT_TRUE(run.succeeded) << run.output;
    EXPECT_TRUE(run.wroteSource);
  }
}

}  // namespace
}  // namespace vel
