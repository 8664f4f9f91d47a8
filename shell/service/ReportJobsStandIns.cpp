// The hot-folder family's handler of the scoring module's "updated" result,
// until that family is part of the command service.
#include <spdlog/spdlog.h>

#include "shell/service/ReportServer.h"

namespace vel {

void TReportServer::CallbackCDMScoring(bool isError, const TJson& data) {
  spdlog::info("Scoring update of {} (error: {}) has no handler", data.value("db_name", std::string()), isError);
}

}  // namespace vel
