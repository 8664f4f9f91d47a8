#pragma once
// Reads every job of a jobs index database and sends the list with
// ReportString as compact JSON: the rows of all documents with their
// documents, each with the display date "d" and time "t" of the job's
// "timestamp"; design documents are left out. Nothing is sent when the owner
// cancelled the task before the list was read.
//
// Parameters: "DatabaseName" (required: the jobs index), "RemoteHost" (read
// the other workstation's server).
#include <chrono>
#include <string>
#include <utility>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelLoadJobs : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }

  // The rows of the jobs index without design documents, each job row with
  // "d" and "t"; a time stamp that does not parse leaves both empty.
  static TJson JobRows(const TJson& rows, const std::string& dateFormat, const std::string& timeFormat);
  // The display date and time of an ISO 8601 time stamp in the given
  // formats, exactly as the job's sheet list shows a sheet's. Throws
  // EConvertError for a time stamp that does not parse.
  static std::pair<std::string, std::string> DisplayDateTime(const std::string& iso, const std::string& dateFormat,
                                                             const std::string& timeFormat);

 private:
  std::string FDateFormat;
  std::string FTimeFormat;
};

}  // namespace vel
