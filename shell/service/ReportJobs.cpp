// The command service: jobs list, scoring controller, current job and its views.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructJobs() {}

void TReportServer::DestroyJobs() {}

void TReportServer::BootstrapScoringController() {}

void TReportServer::BootstrapJobsIndex() {}

void TReportServer::BootstrapCurrentJob() {}

}  // namespace vel
