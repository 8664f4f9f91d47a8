#pragma once
// What the command service holds of the current job: the documents and
// report parts the current-job load returned, the press's units per side,
// and the state the service's other commands keep. A JSON member that is
// null is unset (its getter answers "[]" or "{}").
#include <cstdint>

#include "colour/TargetsetDoc.h"
#include "common/Json.h"
#include "documents/JobIndexDoc.h"
#include "documents/JobStatusDoc.h"
#include "documents/PressDoc.h"
#include "documents/ScoringDoc.h"

namespace vel {

struct TReportCurrentJobStorage {
  // Filled by the current-job load.
  TJobIndexDoc indexDoc;
  TPressDoc pressDoc;
  TJobStatusDoc statusDoc;
  TTargetsetDoc targetset;
  TScoringDoc scoring;
  TJson times;
  TJson ctpSaveStats;  // the inks of the last CTP export
  TJson deltaE;
  TJson densityAvg;
  TJson rawArray;
  TJson printLAB;
  TJson overall;
  TJson scoringInfo;
  TJson dotgain;
  TJson overprints;
  TJson midtone;
  TJson colorimetric;
  TJson unitsFront;
  TJson unitsBack;
  std::int32_t unitsFrontCount = 0;
  std::int32_t unitsBackCount = 0;
  // Kept by the command service's other commands.
  TJson targetsSelectionDoc;
  TJson shiftKeySelection;
  TJson graphModesPerUnit;
  TJson FFreshMeasurements;
  TJson FLastOKSheetError;
  TJson okSheet;
  std::int32_t currentNumberFront = 0;
  std::int32_t currentNumberBack = 0;
  TJson dataFront;
  TJson dataBack;
  TJson infoFront;
  TJson infoBack;
  TJson dotgainPoints;
  TJson grayPoints;
  TJson unitAverages;
  // Filled by the current-job load.
  TJson inktargets;
  TJson paperTarget;
  // Kept by the command service.
  TJson unitsReversed;
  TJson numbersWithTimeStatus;
  TJson numbersWithDateStatus;
  // Emptied by every load.
  TJson ctpResults;
};

}  // namespace vel
