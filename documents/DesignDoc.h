#pragma once
// A design document of the database: the views, lists, shows, update handlers,
// libraries and validation function that the server runs for a job database
// (and for the jobs index), each script read from an embedded resource.
// Every design document is declared as data: an embedded manifest
// (resources/design/<folder>/*_DESIGN.json) names its id, version and the
// resource of each script; the resource generator refuses to build the
// program when a manifest names a script that is not there. See
// documents/DesignInstall.h for putting them into a database.
#include <cstdint>
#include <string>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TDesignDoc {
  std::string _id;
  std::string _rev;
  std::string language;     // default "javascript"
  std::int32_t version = 0;  // default 1
  // name -> {"map": source} or {"map": source, "reduce": source or built-in}
  TJson views;
  TJson lists;    // name -> source
  TJson updates;  // name -> source
  TJson shows;    // name -> source
  TJson lib;      // name -> library source
  std::string validate_doc_update;  // default: accepts every document

  static const TFieldTable<TDesignDoc>& Fields();

  // views[name] := {"map": map}, plus "reduce" when reduce is not empty.
  void AddView(const std::string& name, const std::string& map, const std::string& reduce = "");
  void AddList(const std::string& name, const std::string& map);
  void AddShow(const std::string& name, const std::string& func);
  void AddUpdate(const std::string& name, const std::string& func);
  void AddLib(const std::string& name, const std::string& func);
  void AddValidateDocUpdate(const std::string& func);

  // The design document that a manifest entry declares: "_id" (a "_design/"
  // id), "version" (>= 1; a stored document of a lower version is replaced
  // when a job is opened), "views" {name: {"map": resource, "reduce":
  // resource or a built-in "_sum"/"_count"/"_stats"}}, "lists", "shows",
  // "updates", "lib" {name: resource} and "validate_doc_update" (resource).
  // A malformed entry fails with EGeneralError "Invalid design manifest
  // <manifest>: <where> ..."; a missing script with the resource loader's
  // error.
  static TDesignDoc FromManifest(const TJson& entry, const std::string& manifest, const std::string& where = "");
  // The embedded manifest of that resource id, parsed.
  static TJson ReadManifest(const std::string& manifest);
  static TDesignDoc FromManifestResource(const std::string& manifest);

  // The builders, each from its manifest (JOB_DESIGN, REPORT_DESIGN,
  // G7_DESIGN, JOBS_DESIGN, IMPORT_DESIGN).
  static TDesignDoc CreateJobDesign();         // "_design/job"
  static TDesignDoc CreateReportDesign();      // "_design/reports"
  static TDesignDoc CreateG7Design();          // "_design/g7"
  static TDesignDoc CreateJobsIndexDesign();   // "_design/jobs" of the jobs index
  static TDesignDoc CreateImportDesign();      // "_design/import"
};

// The document as the database stores it. Members that were never set (the
// script objects nobody added to, an empty "_id" or "_rev") are left out:
// the server refuses null script objects, and an empty revision is no
// revision at all.
// Reading goes through the field table (FromJson of documents/JsonMapping.h).
ordered_json ToJson(const TDesignDoc& doc);
std::string WriteJson(const TDesignDoc& doc);

}  // namespace vel
