#pragma once
// The current job and the report data computed for it, kept by the command
// service between native calls.
#include <cstdint>

#include "colour/TargetsetDoc.h"
#include "common/Json.h"
#include "documents/JobIndexDoc.h"
#include "documents/JobStatusDoc.h"
#include "documents/PressDoc.h"
#include "documents/ScoringDoc.h"

namespace vel {

struct TReportCurrentJobStorage {
  TJobIndexDoc indexDoc;
  TPressDoc pressDoc;
  TJobStatusDoc statusDoc;
  TTargetsetDoc targetset;
  TScoringDoc scoring;
  TJson times, ctpSaveStats, deltaE, densityAvg, rawArray, printLAB, overall, scoringInfo, dotgain, overprints,
      midtone, colorimetric, unitsFront, unitsBack;
  std::int32_t unitsFrontCount = 0, unitsBackCount = 0;
  TJson targetsSelectionDoc, shiftKeySelection, graphModesPerUnit, FFreshMeasurements, FLastOKSheetError, okSheet;
  std::int32_t currentNumberFront = 0, currentNumberBack = 0;
  TJson dataFront, dataBack, infoFront, infoBack, dotgainPoints, grayPoints, unitAverages, inktargets, paperTarget,
      unitsReversed, numbersWithTimeStatus, numbersWithDateStatus, ctpResults;
};

}  // namespace vel
