#pragma once
// The steps that both scan readers share once a patch's measured values are
// in place: ink names through the alias table, targets and colour differences
// per patch type, the paper density with the reference paper patch, and the
// tone value increase per ink. One instance serves one reader call.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/InkAlias.h"
#include "common/Json.h"
#include "documents/AutoMatchDoc.h"
#include "documents/MeasurementProcessed.h"
#include "documents/PressDoc.h"

namespace vel {

// Limits of one scan file: far above any real sheet, low enough that no file
// can exhaust memory or time.
constexpr std::size_t kMaxScanFileSize = 32 * 1024 * 1024;
constexpr std::size_t kMaxScanPatches = 10000;

class TMeasurementSteps {
 public:
  TMeasurementSteps(const TPressDoc& pressDoc, const TJson& it, std::string deltaEFormula, std::string tviFormula,
                    const TAutoMatchDoc& autoMatchDoc, const TJson& aliases);

  // The alias table's name for the ink (each distinct name resolved once).
  const std::string& ResolveInkAlias(const std::string& name);

  // Per patch type; the reader has filled the measured values, InkName,
  // PatchType and the type's own fields (TVIPosition, GrayCode, Density of
  // paper, the overprint name as InkName).
  void ProcessSolid(TPatchProcessed& patch, const std::string& side);
  void ProcessTVI(TPatchProcessed& patch, const std::string& side);
  void ProcessOverprint(TPatchProcessed& patch);
  void ProcessGray(TPatchProcessed& patch);
  void ProcessPaper(TPatchProcessed& patch);

  // After the last patch: paper density, tone values of every ink and the
  // tone value of each "TVI" patch.
  void Finish(TMeasurementProcessed& measurement);

  // For a builder that settles the paper and the tone methods itself.
  struct TPaperPatch {
    int number = 0;
    TRemission remission;
    TLAB lab;
  };
  // The ink's own tone formula, in place of the target set's (empty: the
  // target set's).
  void SetInkToneFormula(const std::string& inkName, const std::string& formula);
  // Every ink's tone values by the density method, whatever the formulas.
  void SetDensityMethodOnly() { FDensityOnly = true; }
  // The mean density of the paper patches processed, 2 decimals; 0 for none.
  double PaperPatchDensity() const;
  // Tone values of every ink with this paper density and these paper
  // patches (in place of those processed or a reference patch), and the tone
  // value of each "TVI" patch. The measurement's paper density is not set.
  void FinishToneValues(TMeasurementProcessed& measurement, double paperDensity, std::vector<TPaperPatch> papers);

  // Where a value of the read measurement is not a finite number (a measured
  // value out of range makes a difference or a conversion infinite): the
  // patch's number (0 for the sheet's own values) and the value's name.
  struct TNonFinite {
    int patch = 0;
    const char* value = "";
  };
  static std::optional<TNonFinite> FindNonFinite(const TMeasurementProcessed& measurement);

 private:
  // The tone value input of one ink, gathered as plain values while the
  // patches come in and handed to the library in Finish.
  struct TToneInk {
    std::string name;
    std::vector<int> points;  // tint positions in order of first use
    colorlib::TToneInput input;
  };

  // The values of one ink target that the patches take, read from its JSON
  // once per reader call: a sheet has hundreds of patches and a dozen
  // targets.
  struct TInkTarget {
    std::string name;
    const TJson* json = nullptr;  // null: no target of that name, or one without members
    double density = 0;
    TLAB lab;
    double deltaE = 0;
    std::string ownFormula;  // the target's own colour difference formula; empty for none
  };
  // The ink target of that name; null when the ink targets have none or it
  // has no members (then the patch has no target and no colour difference).
  const TInkTarget* Target(std::string_view name);
  void ApplyTarget(TPatchProcessed& patch, const TInkTarget& target, const std::string& formula) const;
  TToneInk& ToneInk(const std::string& inkName);
  std::vector<colorlib::TTonePatch> TonePapers() const;
  void AddReferencePaper();
  // The tone method of an ink: its own formula, else the target set's.
  const std::string& ToneFormula(const std::string& inkName) const;
  void ToneValues(TMeasurementProcessed& measurement, double paperDensity);

  const TPressDoc& FPress;
  const TJson& FInkTargets;
  std::string FDeltaEFormula;
  std::string FTviFormula;
  const TAutoMatchDoc& FAutoMatch;
  TInkAliases FAliases;
  std::unordered_map<std::string, std::string> FResolved;
  std::vector<TInkTarget> FTargets;  // each name asked for, in order of first use
  std::vector<TToneInk> FToneInks;  // in order of first use
  double FPaperSum = 0;
  std::vector<TPaperPatch> FPaperPatches;
  std::size_t FPaperCount = 0;
  std::map<std::string, std::string> FInkToneFormulas;
  bool FDensityOnly = false;
};

}  // namespace vel
