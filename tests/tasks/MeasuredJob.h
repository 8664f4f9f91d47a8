#pragma once
// A job with two measured sheets, made by the job tasks themselves, for the
// tests that load or show a job.
#include <memory>
#include <string>
#include <utility>

#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tests/tasks/JobWorld.h"

namespace vel::test {

// The two sheets measured into every job: the sample's scan as sheet 12 and
// as sheet 13 an hour later on the same day.
inline constexpr const char* kFirstTime = "2:07:32 PM";
inline constexpr const char* kSecondTime = "3:10:05 PM";

// The sample scan as sheet `number` of the job `jobName`, scanned at `time`.
inline std::string JobScan(const std::string& jobName, int number, const char* time) {
  std::string svf = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + jobName);
  svf = Replace(svf, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(number));
  return Replace(svf, "ScanTime:\t2:07:32 PM", std::string("ScanTime:\t") + time);
}

// A new job of that name (auto-match "am1") with sheets 12 and 13; its
// database name.
inline std::string MakeMeasuredJob(const std::string& jobName) {
  const TJson done = LastMessage(RunTask(std::make_shared<TParallelCreateJob>(),
                                         {{"AutoMatch", "am1"}, {"SVFScan", JobScan(jobName, 12, kFirstTime)}}));
  EXPECT_EQ(done["status"], "done") << done.dump().substr(0, 300);
  const std::string db = done.value("db_name", "");
  for (const auto& [number, time] : {std::pair{12, kFirstTime}, {13, kSecondTime}}) {
    const TJson measured =
        LastMessage(RunTask(std::make_shared<TParallelCreateMeasurement>(),
                            {{"DB", db}, {"Scan", JobScan(jobName, number, time)}, {"ScanType", "svf"}}));
    EXPECT_EQ(measured["status"], "done") << measured.dump().substr(0, 300);
  }
  return db;
}

}  // namespace vel::test
