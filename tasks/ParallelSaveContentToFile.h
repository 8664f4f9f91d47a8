#pragma once
// Writes a text, given or fetched from the database server, into one to three
// files (export files of the command service), with waiting and one retry.
//
// Parameters: "FilePath" (required: the target file), "FileContents" (the
// text), "URL" (a path below the database server's root whose response text
// replaces the text), "ExtraFilePath", "ExtraFilePath2" (files that receive
// the same bytes), "MaxTries" (default 5: how many 500 ms waits for the
// target to disappear), "SleepFirst" (seconds to wait first),
// "WaitForFileDeleted" (present: wait for the target to disappear),
// "NewLineChar" (a text that becomes a line end too).
//
// Line ends (CR LF, LF and the "NewLineChar" text) are written as CR LF, the
// text as UTF-8 without byte-order mark. The bytes go to a temporary file
// beside each file first and replace the files only once all were written,
// so a failed write leaves every file as it was.
//
// Status: "done"; errors "parameters-invalid", "Cannot create file for at " +
// target + ". Access is denied", or the message of another failure.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelSaveContentToFile : public TParallelBase {
 public:
  // Receives a line for the page's console; set by the program to the
  // browser host's console log. Called on the task's thread.
  using TConsoleLog = std::function<void(const std::string& line)>;
  static void SetConsoleLog(TConsoleLog log);

  // identifier names the export in the console line of a failed write.
  explicit TParallelSaveContentToFile(std::string identifier = "");

  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }

  // The text with every CR LF, every LF and every newLineChar (when not
  // empty) turned into one CR LF.
  static std::string ToCrLf(const std::string& text, const std::string& newLineChar);
  // Writes bytes to each file through a temporary file beside it, then
  // renames them all into place. Throws EGeneralError when a file cannot be
  // written; the files are then unchanged.
  static void WriteAll(const std::vector<std::string>& files, const std::string& bytes);

 private:
  std::string FIdentifier;
};

}  // namespace vel
