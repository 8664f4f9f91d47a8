// The command service: scoring sheets, configuration, presses, aliases and job archives.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructSettings() {}

void TReportServer::DestroySettings() {}

}  // namespace vel
