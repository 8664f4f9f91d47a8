#pragma once
// TScoringCalculator: the score sheet of one measured sheet. Every category
// of the job's scoring rules (solids, spots, consistency, overprints, tone
// value increase, midtone spread, paper, greys, G7) is graded on a
// three-tier scale against the job's ink targets; the counted categories add
// up to the sheet's total score and colour code.
//
// One calculator scores any number of sheets one after the other; it belongs
// to one thread at a time.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/ColorTypes.h"
#include "colour/ScoringRecords.h"
#include "colour/ScoringValues.h"
#include "common/Json.h"
#include "documents/MeasurementProcessed.h"

namespace vel {

class TScoringCalculator {
 public:
  using TScoringResult = scoresheet::TScoringResult;
  using TScoringStats = scoresheet::TScoringStats;
  using TTolerances = std::vector<double>;

  // The score sheet of the processed measurement. pressDoc: the press
  // document; inktargets: the job's ink targets keyed by unit number and
  // colour id; scoringDoc: the scoring rules; scca: grade solids and spots by
  // their substrate-corrected aims and differences. Errors while scoring
  // solids or spots carry the prefix "Error calculating solids: " or
  // "Error calculating spots: ".
  TJson GenerateScoreSheet(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc,
                           const TMeasurementProcessed& measurement, bool scca);
  // The same for a processed measurement that is at hand only as JSON (a
  // stored document): members that are missing or of the wrong kind read as
  // 0, empty text or false.
  TJson GenerateScoreSheet(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc,
                           const TJson& measurementDoc, bool scca);

  // --- Grading rules; they need nothing but the scoring document.

  // The three-tier grade of a measured value. A category that the scoring
  // document lacks or has disabled gives the default result (nothing to
  // reach). With target 0 a tier is met when measured <= tolerance (values
  // equal up to 1e-12 relative count as equal); otherwise when measured lies
  // within target -/+ tolerance, bounds included. Missing tolerances and
  // rating values read as 0.
  static TScoringResult ScoreValue(const TJson& scoring, std::string_view category, const TTolerances& tolerances,
                                   double measured, double target);
  // "success" from color_codes[0] on, "warn" from color_codes[1] on, else
  // "error"; a threshold the document lacks is never reached.
  static std::string ScoreColor(const TJson& scoring, int score);
  // The scoring rules' "color_codes" array; null when they have none.
  static const TJson* ColorCodes(const TJson& scoring);
  static void AddToTotal(const TJson& scoring, const TScoringResult& source, TScoringResult& total);
  // The category exists and is not informative.
  static bool IsCategoryCounted(const TJson& scoring, std::string_view category);
  // The tolerance array source[section][key]; two values [a, b] are used as
  // [a, b, b]; a missing, empty or unreadable array gives [0, 0, 0].
  static TTolerances GetTargetArray(const TJson& source, std::string_view section, std::string_view key);
  // Adds "scoreTotal", "scoreReached", "score" and "score_color" to obj.
  static void WriteScoringResult(const TScoringResult& result, TJson& obj);

 private:
  // The patch types that the scoring tells apart.
  enum class TPatchKind { Other, Solid, Spot, TVI, CM, CY, MY, Gray, Paper };
  static TPatchKind KindOf(std::string_view patchType);

  // The members of a measured patch that the scoring reads.
  struct TScorePatch {
    std::int32_t key = 0;
    std::int32_t unit = 0;
    std::int32_t tviPosition = 0;
    TPatchKind kind = TPatchKind::Other;
    std::string inkName;
    std::string tviZone;
    std::string grayCode;
    double density = 0;
    double targetDensity = 0;
    double deltaE = 0;
    double sccaDeltaE = 0;
    double tviValue = 0;
    double cmykK = 0;
    TLAB lab, targetLab, sccaTargetLab;
  };
  using TPatchList = std::vector<const TScorePatch*>;
  using TNamedBatches = std::vector<std::pair<std::string, TPatchList>>;  // in order of first appearance

  // The members of the measurement itself that the score sheet shows.
  struct TScoreSheetHead {
    std::int32_t number = 0;
    std::string side;
    std::string user;
    std::string timestamp;
    std::int64_t sheetCounter = 0;
    bool deleted = false;
  };

  // Scores the sheet once readInput has filled `head` and `patches`.
  TJson Score(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc, bool scca,
              const std::function<void()>& readInput);
  void ReadInput(const TMeasurementProcessed& measurement);
  void ReadInput(const TJson& measurementDoc);
  void InitializeScoreSheet();
  void ClearBatches();
  void MapInksByUnit();
  void BatchPatches();
  bool IsPatchUsable(const TScorePatch& patch) const;
  bool IsKeyOpenForInks(std::initializer_list<std::string_view> inks, int key) const;
  void AddPatchToBatches(const TScorePatch& patch);
  void ScoreSolids(const std::string& category, const std::string& key, const std::map<int, TPatchList>& batch);
  void ScoreOverprints();
  void ScoreDotgain();
  void ScorePaper();
  void ScoreGrays();
  void ScoreG7();
  void SetVisibility();
  TJson FinishedDocument();

  TScoringResult ScoreValue(std::string_view category, const TTolerances& tolerances, double measured,
                            double target) const;
  void AddToTotal(const TScoringResult& source, TScoringResult& total) const;
  bool IsCategoryCounted(std::string_view category) const;
  // The ink target of a unit number or colour id (null JSON when none).
  const TJson& InkTarget(std::string_view id) const;
  TTolerances GetTargetArray(std::string_view section, std::string_view key) const;
  // "LAB" of an entry: 2-decimal averages shown to 1 decimal.
  static void AddLabAverages(TJson& entry, const scoresheet::TLabValues& lab);

  TJson resultDoc;
  TScoringStats stats;
  const TJson* inputPress = nullptr;
  const TJson* inputInktargets = nullptr;
  const TJson* inputScoring = nullptr;
  const TJson* inputColorCodes = nullptr;  // the scoring rules' "color_codes", read once per sheet
  TScoreSheetHead head;
  bool inputSCCA = false;
  // Unit of an ink on the measured side, with the unit's ink-key table.
  struct TInkUnit {
    int unit = 0;
    const TJson* keys = nullptr;  // the press's "inkkeys" entry, null when none
  };
  // In order of the units; a later unit of the same ink replaces an earlier
  // one. A handful of inks: a list beats a tree.
  std::vector<std::pair<std::string, TInkUnit>> inksByUnit;
  const TInkUnit* InkUnit(std::string_view ink) const;
  std::vector<TScorePatch> patches;
  std::map<int, TPatchList> batchSolidAll, batchSolidCMYK, batchSolidSpot;
  std::map<int, TPatchList> batchTVI;
  TNamedBatches batchOverprints;
  TNamedBatches batchGrays;
  TNamedBatches batchKTVI;
  std::map<int, TPatchList> batchG7K;
  std::map<int, TPatchList> batchG7CMY;
  TPatchList batchPaper;
  TScoringResult scoreGlobal;
};

}  // namespace vel
