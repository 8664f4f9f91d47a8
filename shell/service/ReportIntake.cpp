// The command service: hot-folder intake.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructIntake() {}

void TReportServer::DestroyIntake() {}

void TReportServer::BootstrapWatch() {}

}  // namespace vel
