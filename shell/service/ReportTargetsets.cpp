// The command service: target sets and object reloads.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructTargetsets() {}

void TReportServer::DestroyTargetsets() {}

void TReportServer::BootstrapColorDocs() {}

}  // namespace vel
