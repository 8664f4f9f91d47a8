// The command service: CTP export and spot colours.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructCtpAndSpots() {}

void TReportServer::DestroyCtpAndSpots() {}

}  // namespace vel
