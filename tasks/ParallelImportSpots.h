#pragma once
// Fills a spot target set of "velmora-spots" ("TargetsetId") from a colour
// file ("FileName": CxF3, CxF version 2, or ".ink" text with "Instrument",
// the instrument document as JSON): one ink target per colour with its
// spectrum, density, CIELAB and display colour, and the tone value aims of
// the curve "TVICurve" of the target set's tone value standard (none with
// "JustPaper"). "Overwrite" replaces ink targets that exist; without it they
// are kept and their colours listed in "skipped". With "SkipSave" nothing is
// stored and the documents are answered in "docs" (with "ink_id" := "InkId").
// CxF files only: "DensityFilter" "KCMY filter" fills "channel";
// "Density1", "Density2" and "DeltaE1".."DeltaE3" replace the tolerances.
#include <chrono>
#include <string>

#include "colour/ColorTypes.h"
#include "colour/InstrumentConditions.h"
#include "common/Json.h"
#include "tasks/ParallelBase.h"

namespace pugi {
class xml_node;
}

namespace vel {

struct TInstrument;

namespace spotreaders {
struct TSpotColour;
}

class TParallelImportSpots : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

  // The ink targets of the colours of an XML document; `ns` is the prefix of
  // the CxF3 core namespace ("cc:" or "").
  TJson ImportCXF3(const pugi::xml_node& xml, const std::string& ns);
  TJson ImportCXF2(const pugi::xml_node& xml);
  // The first CxF version holds no spot colours this system reads.
  TJson ImportCXF1(const pugi::xml_node& xml);
  // The ink targets of ".ink" text, CIELAB under the instrument's conditions.
  TJson importExpressoInk(const std::string& raw, const TInstrument& instrumentDoc);

 private:
  // "K", "C", "M" or "Y": the filter with the largest Status E density.
  static std::string GetMaxDensityChannel(const TRemission& spectrum);
  TJson InkTarget(const spotreaders::TSpotColour& colour, const TInstrumentConditions& instrument, bool fromCxf) const;
  TJson ToneAims() const;
  // Stores the documents into the spot database; the colours left out.
  TJson Save(TJson docs);

  std::string FTargetsetId;
  std::string FFileName;
  std::string FTVICurve;
  TJson FCurveData;  // null: the target set names no tone value standard
  bool FOverwrite = false;
  bool FJustPaper = false;
};

}  // namespace vel
