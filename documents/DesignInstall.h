#pragma once
// Brings a design document of a database up to the builder's version.
#include <string>

#include "couch/ICouchDB.h"
#include "documents/DesignDoc.h"

namespace vel {

// Saves `design` into the database when the stored design document of the
// same id is missing, has no numeric "version", or has a lower version than
// `design`; the stored revision is carried over so the save replaces it.
// True when the document was saved. Failures of the database client escape.
bool InstallDesignDocument(ICouchDB& client, const std::string& dbName, const TDesignDoc& design);

}  // namespace vel
