#pragma once
// A design document of the database: the views, lists, shows, update handlers,
// libraries and validation function that the server runs for a job database
// (and for the jobs index), each script read from an embedded resource. The
// builders assemble the complete documents with their version numbers; see
// documents/DesignInstall.h for putting them into a database.
#include <cstdint>
#include <string>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TDesignDoc {
  // The version each builder writes; a stored document of a lower version is
  // replaced when a job is opened.
  static constexpr std::int32_t kJobDesignVersion = 170;
  static constexpr std::int32_t kReportDesignVersion = 80;
  static constexpr std::int32_t kG7DesignVersion = 8;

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

  // The builders. Each script comes from the embedded resource of the named
  // id; a missing resource fails the builder with the resource loader's error.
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
