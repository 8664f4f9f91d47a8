#pragma once
// The ink-target object of a job database: "inktargets" with one entry per
// ink-target document, keyed by its unit number (and then also by its colour
// id) or, for an ink target on no unit, by its colour id; "paper_target" a
// copy of the whole "paper" ink-target document when there is one.
#include <string>

#include "common/Json.h"
#include "couch/ICouchDB.h"

namespace vel {

// Reads the job's ink targets with two range reads of all documents
// ("inktarget_" and "targetset_" ids). Database failures escape unchanged.
TJson LoadJobInktargets(ICouchDB& client, const std::string& dbName);

}  // namespace vel
