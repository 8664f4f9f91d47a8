#pragma once
// Everything an install will do, worked out and checked before the first
// change: a package that names a missing file, a database that is not one of
// the system's own, or a place outside the allowed folders is refused as a
// whole.
#include <string>
#include <vector>

#include "couch/Json.h"
#include "updater/UpdateFolders.h"

namespace vel {

struct TInstallStep {
  bool database = false;     // a "{couch}" entry
  std::string source;        // the name the manifest gives
  std::string sourcePath;    // the unpacked file
  std::string destination;   // a file entry: target folder + "/" + source
  std::string databaseName;  // a "{couch}" entry: source without its extension
  TJson docs;                // a "{couch}" entry: the documents to load
};

struct TInstallPlan {
  std::string appPath;    // the program to start afterwards
  std::string appFolder;  // its folder: what "{app}" stands for
  std::vector<TInstallStep> steps;
};

// True for the databases the system keeps ("velmora-central" ...).
bool IsSystemDatabase(const std::string& name);

// Reads config.json and manifest.json from the staging folder and checks every
// entry. Throws EGeneralError with the message of the first fault.
TInstallPlan PlanInstall(const std::string& staging, const TUpdateFolders& folders);

}  // namespace vel
