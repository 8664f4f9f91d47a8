// The command service: report printing.
#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::ConstructPrint() {}

void TReportServer::DestroyPrint() {}

}  // namespace vel
