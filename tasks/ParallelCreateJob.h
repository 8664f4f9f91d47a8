#pragma once
// Files one scan under its print job. Given the text of a scan file (a JMF
// message in "XMLScan" or an SVF sheet text in "SVFScan") and the id of an
// auto-match document ("AutoMatch"), it finds the job in the jobs index
// "velmora-jobs-report" or creates it: a new database "job_" + time stamp
// filled in one bulk save with the job's design documents, auto-match,
// press, status, target-set, scoring and ink-target documents, and a new
// index document. Target sets and their ink targets are read from
// "velmora-targetsets", else from "velmora-central". For a known job it only completes the press for a side
// seen for the first time. Ends with "done" and the job's database name, or
// an error.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/TargetsetDoc.h"
#include "common/DateTime.h"
#include "documents/AutoMatchDoc.h"
#include "documents/PressDoc.h"
#include "tasks/DocumentBatch.h"
#include "tasks/ParallelBase.h"

namespace pugi {
class xml_document;
}

namespace vel {

class TInkAliases;

class TParallelCreateJob : public TParallelBase {
 public:
  TParallelCreateJob();
  ~TParallelCreateJob() override;

  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }

  // Field `index` (0-based) of text split at separator; "" when there is none.
  // An empty separator leaves the text one field.
  static std::string GetDelimitedField(const std::string& text, int index, const std::string& separator);
  // The "Time" of a JMF message: ISO 8601, or the local form the conversion
  // library writes from a sheet's date and time ("05-21-2024-2:07:32 PM":
  // month-day-year or year-month-day, "-", the time on the 12- or 24-hour
  // clock). Throws EConvertError for anything else or a date that does not
  // exist.
  static TDateTime ReadScanTime(const std::string& text);
  // A job name as the index stores it: leading "_" moved to the end, then
  // blanks trimmed ("__A" -> "A__").
  static std::string NormalizeJobName(std::string name);

 private:
  // The work lists of one new job.
  struct TNewJob {
    TJson docs = TJson::array();            // bulk-saved at the end
    std::vector<TPressUnit> units;           // one per press unit
    std::map<std::string, std::vector<int>> inkUnits;  // ink -> 1-based unit numbers
    std::vector<std::string> inkOrder;       // inks in the order they were placed
    std::vector<std::string> spots;          // spot inks, each once
    std::map<std::string, std::string> spotTargetsets;  // spot -> target set of the scan
    std::map<std::string, std::string> spotSources;     // spot -> ink name as the scan wrote it
    std::string targetsetHint;
    std::string targetsetId;    // in the central database
    std::string targetsetName;
    TPressDoc press;
    // Central documents read together with the press, for the steps after it.
    std::optional<TDocumentBatch> central;
  };

  std::string ResolveInkAlias(const std::string& name) const;
  static bool IsProcessInk(const std::string& name);
  void AddInkUnit(TNewJob& job, const std::string& name, int unit) const;

  // JMF path.
  void ProcessXMLScan();
  // SVF path.
  void ReadSVFScan();
  void CreateSVFJob(bool recreated);
  void PlaceInksOnUnits(TNewJob& job, const std::vector<std::string>& inks, int firstUnit);
  bool InksChanged(const std::string& jobName, const TJson& inks);
  void RemoveJobIndexEntry(const std::string& jobName);

  // Both paths.
  // Marks the job new; the design documents and the auto-match document.
  void StartNewJob(TNewJob& job);
  // The auto-match's press with every unit "empty" (read together with the
  // auto-match's scoring document).
  void ReadPress(TNewJob& job);
  // The placed units and the key table into the press; appends it.
  void FinishPress(TNewJob& job);
  // What read finds in "velmora-targetsets"; when that is nothing (no such
  // document or database, or no row), what it finds in "velmora-central".
  TJson ReadFromTargetsets(const std::function<TJson(const char* db)>& read);
  // The target set as the job's "targetset" (not appended yet).
  TTargetsetDoc ReadTargetset(TNewJob& job, const std::string& targetsetId);
  void AppendScoring(TNewJob& job, const std::string& scoringId);
  // The target set's ink targets, and a copy per unit that prints each.
  void AppendTargetsetInktargets(TNewJob& job);
  // The ink target of a spot ink in a spot set, by set and name, else by
  // name alone; null when there is none.
  TJson FindSpotInktarget(const std::string& spotSet, const std::string& name);
  // A copy of doc as "inktarget_" + unit for each unit that prints the ink.
  void AppendUnitCopies(TNewJob& job, const std::string& name, const TJson& doc, bool setColor);
  // Creates the database, saves the documents and the index entry.
  void StoreNewJob(TNewJob& job, const std::string& timestamp, const std::string& customer,
                   std::chrono::milliseconds retryPause);

  // Known job.
  void AddSecondSideUnits(const std::string& side);
  bool AddSideUnitsToPress(TPressDoc& press, const std::string& side);

  // The body; Start reports what it lets escape.
  void Run();
  // Ends the body after an error was reported. Called while a failure is
  // handled, it marks the status "unreachable" when that failure means the
  // database could not be reached.
  [[noreturn]] void Fail(const std::string& errorId);

  // The jobs index entry of a job name, null when there is none or it cannot
  // be read (a database that cannot be reached raises); and a job's press. Each is read once per run; what the run
  // writes or removes is read anew.
  const TJson& IndexEntry(const std::string& jobName);
  const TPressDoc& JobPress(const std::string& db);
  // The auto-match of the job FDB: the one read with its press, else read
  // on its own.
  TJson JobAutoMatch();
  void ForgetIndexEntry() { FIndexEntryName.reset(); }
  void ForgetJobPress() { FJobPressDb.reset(); }

  std::unique_ptr<pugi::xml_document> xml;
  std::string FJobName;
  std::string FPressName;
  std::string FDB;
  std::string FAutoMatch;
  std::string FDateFormat, FTimeFormat;
  std::string FTimestamp;
  TDateTime FLocalTimeStamp = 0;
  TJson FAliases = TJson::object();
  TJson FAliasesExt = TJson::object();
  TJson FTargetsetAliases = TJson::object();
  TJson FConfigDoc = TJson::object();
  std::string FTargetsetNameFromInk;
  TAutoMatchDoc autoMatchDoc;
  std::string FProjectName;
  TJson FTargetsFromFile = TJson::object();
  TJson FInksPrintingUnit = TJson::object();
  TJson FUnitsFromFile = TJson::array();
  std::vector<std::string> FInksDetected;
  std::vector<std::string> FInksFront, FInksBack;
  std::string FSide = "Front";
  std::unique_ptr<TInkAliases> FInkAliases;
  std::optional<std::string> FIndexEntryName;  // whose entry FIndexEntry holds
  TJson FIndexEntry;
  std::optional<std::string> FJobPressDb;  // whose press FJobPress holds
  TPressDoc FJobPress;
  std::optional<TDocumentBatch> FJobDocs;  // read with FJobPress
};

}  // namespace vel
