#pragma once
// The current job's sheets and their states, kept on the main thread: the
// sheet numbers measured on each side in arrival order, each number's time
// stamp, side, display date and time, inline flag and deleted flag, and the
// OK-sheet and production start numbers per side, from which each side's
// state ("MakeReady" until one of them is known, then "Print") follows.
//
// Maps are JSON objects keyed by the sheet number in decimal; the map and
// array properties hand out the live objects.
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Json.h"
#include "documents/JobStatusDoc.h"
#include "documents/JsonMapping.h"

namespace vel {

class TJobStateMachine {
 public:
  // dateFormat, timeFormat: display formats as TStr::GetDateFormat and
  // TStr::GetTimeFormat give them ("DD.MM.YY", "HH:mm:ss", "T" for the
  // locale's time).
  TJobStateMachine(std::string dateFormat, std::string timeFormat);

  // Loads a job: its measurement list (rows whose "value" carries "n", "s",
  // "ts", "i" and "ws") and its status document. Rows without a number, side
  // or time stamp, and rows whose time stamp does not parse, are skipped.
  // Each row taken has its "ts" replaced by the display "d" and "t" (the
  // caller's rows are changed in place).
  void Initialize(TJson& measurementsArray, const TJobStatusDoc& statusDoc);
  // Adds one measurement and returns its row {"n", "s", "d", "t", "i"}; {}
  // and no change when the number is 0 or already known (on either side),
  // the side is neither "Front" nor "Back", or the time stamp is empty or
  // does not parse.
  TJson AddMeasurement(int number, const std::string& side, const std::string& timestamp, bool isInline);
  // Empties the Front and Back arrays only.
  void ResetArrays();
  void SetLastNumbers(int lastFront, int lastBack);

  // The time stamp of the first / last number in arrival order; now when
  // there is none.
  TDateTime GetFirstMeasurementTime() const;
  TDateTime GetLastMeasurementTime() const;
  // The number delta places away from currentNumber in the side's list
  // ("Front", "Back", or "" for both sides), clamped to the list's ends;
  // currentNumber itself for any other side and for an empty list.
  int GetMeasurementNumberDelta(int currentNumber, int delta, const std::string& fixedSide) const;
  void RegisterOKSheet(int number, const std::string& side);
  void ClearOKSheet(const std::string& side);
  void RegisterPrint(int number, const std::string& side);
  void ClearPrint(const std::string& side);
  bool IsNumberOnFront(int number) const;
  // Has no effect: measurements are deleted through the job's database.
  void DeleteMeasurement(int number);

  // The fields as a JSON object, and as its text (indented when ident).
  TJson AsJSONObject() const;
  std::string AsJSON(bool ident = false, bool universalTime = true) const;

  int CurrentFront() const { return FCurrentFront; }
  void SetCurrentFront(int value) { FCurrentFront = value; }
  int CurrentBack() const { return FCurrentBack; }
  void SetCurrentBack(int value) { FCurrentBack = value; }

  TJson& FrontArray() { return FFrontArray; }
  TJson& BackArray() { return FBackArray; }
  TJson& FullStatus() { return FFullStatus; }
  TJson& SideStatus() { return FSideStatus; }
  TJson& TimeStatus() { return FTimeStatus; }
  TJson& DateStatus() { return FDateStatus; }
  TJson& InlineStatus() { return FInlineStatus; }
  TJson& DeletedStatus() { return FDeletedStatus; }

  // The last number of the side's array, else the number SetLastNumbers gave.
  int LastFront() const;
  int LastBack() const;
  int MeasurementsCount() const;
  // {"front_ok_sheet_number", "front_production_number", "front_status",
  // "back_ok_sheet_number", "back_production_number", "back_status"} as text.
  std::string ProductionStatus() const;

  static const TFieldTable<TJobStateMachine>& Fields();

 private:
  std::string GetProductionState(const std::string& side) const;
  // The time stamp recorded for the number; now when there is none.
  TDateTime MeasurementTime(int number) const;
  // Display date and time of a time stamp (UTC).
  std::string DateText(TDateTime value) const;
  std::string TimeText(TDateTime value) const;

  TJson FFrontArray = TJson::array();
  TJson FBackArray = TJson::array();
  TJson FFullStatus = TJson::object();
  TJson FTimeStatus = TJson::object();
  TJson FInlineStatus = TJson::object();
  TJson FDateStatus = TJson::object();
  TJson FSideStatus = TJson::object();
  TJson FDeletedStatus = TJson::object();
  int FFrontOKSheetNumber = 0;
  int FFrontProductionNumber = 0;
  int FBackOKSheetNumber = 0;
  int FBackProductionNumber = 0;
  int FCurrentFront = 0;
  int FCurrentBack = 0;
  int FLastFront = 0;
  int FLastBack = 0;
  int FVisibleFront = 0;  // kept for the serialised form; not used
  int FVisibleBack = 0;   // kept for the serialised form; not used
  std::vector<int> FNumbersFront;
  std::vector<int> FNumbersBack;
  std::vector<int> FNumbersAll;
  std::string FDateFormat;
  std::string FTimeFormat;
};

}  // namespace vel
