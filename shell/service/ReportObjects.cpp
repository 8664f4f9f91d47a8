// The command service: object families, reference documents and the data upgrade.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructObjects() {}

void TReportServer::DestroyObjects() {}

void TReportServer::BootstrapDatabaseObjects() {}

void TReportServer::BootstrapTVICurves() {}

}  // namespace vel
