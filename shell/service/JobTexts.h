#pragma once
// Texts the report page shows of the current job: report file names made
// from the configured templates, the help file of a page and dates in the
// interface's formats.
#include <string>

#include "common/Json.h"

namespace vel {

struct TReportNameParts {
  std::string jobId;
  // The language file (object of English text -> translation).
  TJson languageDoc;
  // When the report was made, ISO 8601.
  std::string reportTime;
  int sheetNumber = 0;
};

// The template with the first "<job>", "<sheet_report>",
// "<production_report>", "<date>", "<time>" and "<sheet_number>" replaced,
// then every "/" and ":" turned into "-" so that the name is a valid file
// name. Throws EConvertError when reportTime is needed and unreadable.
std::string ReportFileName(const std::string& nameTemplate, const TReportNameParts& parts);

// The help file of the page route under helpRoot (ending in "/"): the
// language's own file when it exists, else the English one; "" when the
// help index names no file for the route.
std::string HelpPagePath(const TJson& helpDocs, const std::string& helpRoot, const std::string& language,
                         const std::string& route);

// An XML Schema date-time, converted to UTC, in the short date format; and
// in the long date format followed by a blank and the time. Throw
// EConvertError for text that is not a date-time.
std::string ProperDate(const std::string& inputTimestamp);
std::string ProperDateTime(const std::string& input);

}  // namespace vel
