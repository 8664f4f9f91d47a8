#pragma once
// Report documents that the page reads from the current job's database on
// request: the production report, a sheet's report and a sheet's score.
#include <string>

#include "common/Json.h"
#include "couch/ICouchDB.h"
#include "shell/service/PageEvents.h"

namespace vel {

// The job database's document "report"; {} when it cannot be read.
TJson GetReportDoc(ICouchDB& couch, const std::string& jobDB);
// The sheet report show of sheet `number` with each unit's densities by ink
// key ("inkKeys", left out when they cannot be read); failures of the show
// escape.
TJson GetSheetReport(ICouchDB& couch, const std::string& jobDB, int number);
// The score sheet of sheet `number`, {} when it has none; a failure raises
// "Error loading sheet report" and answers {}.
TJson GetSheetScoring(ICouchDB& couch, const std::string& jobDB, int number, IPageEvents& page);

}  // namespace vel
