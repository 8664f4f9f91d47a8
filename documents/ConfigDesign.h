#pragma once
// The design documents of the object databases: "_design/config" of the
// central, target-set, spot and preinstalled target-set databases (objects by
// name, ink targets by target set, spot look-ups, the CxF3 export list, the
// update handlers of the central database) and "_design/ctp" of the CTP
// export log. Which database holds which document, and which embedded script
// serves each member, is written in the embedded manifest CONFIG_DESIGNS.json;
// its version numbers drive the installation.
#include <string>
#include <string_view>
#include <vector>

#include "documents/DesignDoc.h"

namespace vel {

class ICouchDB;

inline constexpr const char* kConfigDesign = "config";
inline constexpr const char* kCtpDesign = "ctp";

// One design document and the database it belongs in.
struct TDatabaseDesign {
  std::string database;
  TDesignDoc design;
};

// Every design document of the manifest, in manifest order, each script read
// from its embedded resource. A view's "reduce" that starts with "_" is the
// server's built-in reduce of that name, any other a resource id. A missing
// resource or a manifest entry without database, "_design/" id or version
// fails with EGeneralError.
std::vector<TDatabaseDesign> CreateObjectDatabaseDesigns();

// Start-up: creates each database of the manifest and the jobs index
// "velmora-jobs-report" when missing and brings their design documents up to
// their manifests' versions (InstallDesignDocument: missing, unversioned or
// older documents are replaced). The number of design documents saved. Database failures escape; nothing is built when a script
// is missing, so no database is half served.
int InstallObjectDatabaseDesigns(ICouchDB& client);

// The key under which the spot views "inktargets_reports" and
// "inktargets_by_name" file a spot ink target, made from an ink name as a
// scan gives it: blanks removed, letters upper-cased the way the views'
// JavaScript does it (not only ASCII: "Grün" and "GRÜN" meet, "ß" becomes
// "SS").
std::string SpotInkLookupKey(std::string_view inkName);

}  // namespace vel
