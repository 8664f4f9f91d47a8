#pragma once
// The message ids the program posts into the page. The page answers each by
// pulling its data again with native calls. Ids with a variable part are made
// by the functions below.
#include <fmt/format.h>

#include <string>
#include <string_view>

namespace vel::broadcast {

inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kInitialized = "initialized";
inline constexpr std::string_view kLoadedJobs = "loaded:jobs";
inline constexpr std::string_view kLoadedTargetsets = "loaded:targetsets";
inline constexpr std::string_view kLoadedCurrentJob = "loaded:currentjob";
inline constexpr std::string_view kClearedCurrentJob = "cleared:currentjob";
inline constexpr std::string_view kCreatedJob = "created:job";
inline constexpr std::string_view kRecreatedJob = "recreated:job";
inline constexpr std::string_view kJobRefreshed = "job:refreshed";
inline constexpr std::string_view kReportUpdated = "report:updated";
inline constexpr std::string_view kRefetchScores = "refetch:scores";
inline constexpr std::string_view kRecalculatingScore = "recalculating:score:0";
inline constexpr std::string_view kReloadDatetimes = "reload:datetimes";
inline constexpr std::string_view kReportsQueue = "reports:queue";
inline constexpr std::string_view kRefreshJobsStats = "refresh:jobsstats";
inline constexpr std::string_view kTrendDataRefresh = "trenddata:refresh";
inline constexpr std::string_view kSetupTargetsets = "setup:targetsets";
inline constexpr std::string_view kSetupDone = "setup:done";
inline constexpr std::string_view kUpgradeProgress = "upgrade:progress";
inline constexpr std::string_view kUpgradeDone = "upgrade:done";
inline constexpr std::string_view kPrintDone = "print:done";
// The print task stopped at the user's cancel; nothing was saved.
inline constexpr std::string_view kPrintCancelled = "print:cancelled";
// The settings page's test mail ended (GetMailState tells how).
inline constexpr std::string_view kTestMailDone = "testmail:done";
inline constexpr std::string_view kSpinShow = "spin:show";
inline constexpr std::string_view kSpinHide = "spin:hide";
inline constexpr std::string_view kSpotsImported = "spots:imported";
inline constexpr std::string_view kScoringImportReady = "scoring:importready";
inline constexpr std::string_view kTargetsetImportReady = "targetset:importready";
inline constexpr std::string_view kTargetsetExists = "targetset:exists";
inline constexpr std::string_view kCtpExported = "ctp:exported";
inline constexpr std::string_view kCtpAuto1 = "ctpauto:1";
inline constexpr std::string_view kCtpAuto2 = "ctpauto:2";
inline constexpr std::string_view kCtpAuto3 = "ctpauto:3";
inline constexpr std::string_view kNewLanguage = "new:language";
// The database server that did not answer answers again.
inline constexpr std::string_view kDatabaseAvailable = "database:available";

// "loaded:" + an object family ("targetsets", "presses", ...).
inline std::string Loaded(std::string_view family) { return "loaded:" + std::string(family); }
// A job's new score and its colour.
inline std::string NewJobScore(int score, std::string_view colour) {
  return fmt::format("newjobscore:{}:{}", score, colour);
}
// A job's new total score, by its database.
inline std::string NewReportScore(std::string_view jobDb, int total, std::string_view colour) {
  return fmt::format("newreportscore:{}:{}:{}", jobDb, total, colour);
}
// The overall score of the jobs index after a saved scoring.
inline std::string NewReportScore(int overall, std::string_view colour) {
  return fmt::format("newreportscore:{}:{}", overall, colour);
}
inline std::string SetupProgress(int n) { return "setupprogress:" + std::to_string(n); }
inline std::string SetupUpgrade(int count) { return "setup:upgrade:" + std::to_string(count); }
inline std::string UpgradeTask(std::string_view step) { return "upgrade:task:" + std::string(step); }
inline std::string PrintProgress(int n) { return "printprogress:" + std::to_string(n); }
inline std::string ImportCgats(std::string_view name) { return "import:cgats:" + std::string(name); }
inline std::string DoneCgats(std::string_view name) { return "done:cgats:" + std::string(name); }
inline std::string DoneMeasurementTargetset(std::string_view name) {
  return "done:measurementtargetset:" + std::string(name);
}

}  // namespace vel::broadcast
