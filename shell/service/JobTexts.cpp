/*
 * Builds the texts around a job that the interface needs: report file names from a template, help
 * page paths, and display dates. File names and dates share DisplayDateTime with the interface's
 * formats. The help lookup answers with an empty string for a route it cannot resolve, while an
 * unreadable time is not caught here and reaches the caller.
 */
#include "shell/service/JobTexts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Str.h"
#include "tasks/ParallelLoadJobs.h"

namespace vel {

namespace {

// Replaces one occurrence; a token that appears twice in a template keeps its second copy.
void ReplaceFirst(std::string& text, const std::string& token, const std::string& value) {
  const auto at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), value);
}

std::string Translated(const TJson& languageDoc, const char* key, const char* fallback) {
  if (languageDoc.is_object()) {
    const auto it = languageDoc.find(key);
    // An empty translation counts as missing, so a label does not vanish from the file name.
    if (it != languageDoc.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  return fallback;
}

// A language code names a folder: letters, digits, "-" and "_" only.
bool IsLanguageCode(const std::string& code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

// A help file path stays inside its language folder.
bool IsRelativeInside(const std::string& path) {
  const std::filesystem::path p(path);
  if (path.empty() || p.is_absolute()) return false;
  // Whole path components are compared: "a..b.html" passes, "a/../b.html" does not.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

std::string ReportFileName(const std::string& nameTemplate, const TReportNameParts& parts) {
  std::string name = nameTemplate;
  ReplaceFirst(name, "<job>", parts.jobId);
  ReplaceFirst(name, "<sheet_report>", Translated(parts.languageDoc, "Sheet report", "Sheet report"));
  ReplaceFirst(name, "<production_report>",
               Translated(parts.languageDoc, "Print production report", "Production report"));
  // The time is parsed only for a template that shows it, so an unreadable report time does not
  // matter to other templates.
  if (name.find("<date>") != std::string::npos || name.find("<time>") != std::string::npos) {
    const auto [date, time] =
        TParallelLoadJobs::DisplayDateTime(parts.reportTime, TStr::GetDateFormat(false), TStr::GetTimeFormat());
    ReplaceFirst(name, "<date>", date);
    ReplaceFirst(name, "<time>", time);
  }
  ReplaceFirst(name, "<sheet_number>", std::to_string(parts.sheetNumber));
  // Done last, because the inserted values can hold these characters too: "12/31 14:05" becomes
  // "12-31 14-05". A remaining slash would be read as a folder.
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ':', '-');
  return name;
}

std::string HelpPagePath(const TJson& helpDocs, const std::string& helpRoot, const std::string& language,
                         const std::string& route) {
  if (!helpDocs.is_object()) return "";
  const auto it = helpDocs.find(route);
  if (it == helpDocs.end() || !it->is_string()) return "";
  const std::string file = it->get<std::string>();
  if (!IsRelativeInside(file)) return "";
  // English is the fallback, and its file is not checked for existence. The language's own page
  // replaces it only when that file is there.
  std::string answer = helpRoot + "en/" + file;
  if (IsLanguageCode(language)) {
    const std::string own = helpRoot + language + "/" + file;
    std::error_code error;
    if (std::filesystem::is_regular_file(own, error)) answer = own;
  }
  return answer;
}

std::string ProperDate(const std::string& inputTimestamp) {
  return TParallelLoadJobs::DisplayDateTime(inputTimestamp, TStr::GetDateFormat(false), TStr::GetTimeFormat()).first;
}

std::string ProperDateTime(const std::string& input) {
  // Asks for the other date format than ProperDate does, true instead of false.
  const auto [date, time] = TParallelLoadJobs::DisplayDateTime(input, TStr::GetDateFormat(true), TStr::GetTimeFormat());
  return date + " " + time;
}

}  // namespace vel
