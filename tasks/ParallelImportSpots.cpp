/*
 * Turns the colours of a spot colour file into ink target documents for one target set. Start
 * reads the parameters, loads the target set and the tone value curves of its standard, then picks
 * a reader by file extension and XML root. The import methods pass each colour through InkTarget,
 * which computes the aims from the spectrum and adds the tone aims. The finished documents go
 * either into the status or through Save into the database. FCurveData, FTVICurve and FJustPaper
 * must be set before the first InkTarget call, because ToneAims reads them.
 */
#include "tasks/ParallelImportSpots.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <string>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include "colour/Colors.h"
#include "colour/TargetsetImport.h"
#include "common/Str.h"
#include "couch/ICouchDB.h"
#include "documents/InkTargetDoc.h"
#include "documents/Instrument.h"
#include "tasks/JobDatabases.h"
#include "tasks/SpotColourReaders.h"
#include "tasks/TaskValue.h"

namespace vel {

namespace {

using spotreaders::TSpotColour;

// The tone value curve document of "velmora-central" for a target set's tone
// value standard; empty for a standard that has none.
std::string CurveDocumentId(const std::string& standard) {
  if (standard == "ISO 12647-2 : 2013") return "tvi_curves_2013";
  if (standard == "ISO 12647-2 : 2004") return "tvi_curves_2004";
  if (standard == "Japan Color 2011") return "tvi_curves_japan_2011";
  if (standard == "G7") return "tvi_curves_g7_2006";
  return {};
}

// The dot must come after the last slash, so "/data.v2/inks" has no extension, while
// "/data/Inks.INK" gives ".ink".
std::string LowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

double NumberOf(const TJson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return TStr(value.get<std::string>()).ToDoubleSafe(0);
  return 0;
}

// Two colours of one name give one document: the later one.
TJson WithoutRepeatedIds(const TJson& docs) {
  // The map holds each id's place in the result, so a repeat replaces the earlier entry in place:
  // A, B, A2, with A and A2 sharing an id, becomes A2, B.
  TJson unique = TJson::array();
  std::map<std::string, std::size_t> at;
  for (const TJson& doc : docs) {
    const std::string id = doc.value("_id", std::string());
    const auto found = at.find(id);
    if (found != at.end()) {
      unique[found->second] = doc;
    } else {
      at[id] = unique.size();
      unique.push_back(doc);
    }
  }
  return unique;
}

}  // namespace

void TParallelImportSpots::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("TargetsetId") || !params.Exists("FileName")) {
    SetError("parameters-invalid");
    return;
  }
  FTargetsetId = params["TargetsetId"].AsString();
  FFileName = params["FileName"].AsString();
  if (params.Exists("TVICurve")) FTVICurve = params["TVICurve"].AsString();
  // "Overwrite" is required: without it the caller's intent is unknown.
  if (!params.Exists("Overwrite")) throw ETaskValueError("TOmniValue cannot be converted to boolean");
  FOverwrite = params["Overwrite"].AsBoolean();
  FJustPaper = params.Exists("JustPaper") && params["JustPaper"].AsBoolean();

  try {
    const TJson targetset = FCouch->GetDocument(kSpotsDB, FTargetsetId);
    const auto standard = targetset.find("tvi_curve");
    // A target set with no textual standard, or with one that CurveDocumentId does not know,
    // leaves the id empty; no curves are then fetched.
    const std::string curveId =
        standard != targetset.end() && standard->is_string() ? CurveDocumentId(standard->get<std::string>()) : "";
    if (!curveId.empty()) FCurveData = FCouch->GetDocument(kCentralDB, curveId);

    TJson docs;
    if (LowerExtension(FFileName) != ".ink") {
      std::string text = TStr::ReadUnicodeSafe(FFileName);
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
      pugi::xml_document xml;
      // No DOCTYPE or entity processing beyond the five predefined escapes.
      const pugi::xml_parse_result parsed =
          xml.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
      if (!parsed) {
        throw EGeneralError(fmt::format("Invalid XML in {} at offset {}: {}", FFileName, parsed.offset,
                                        parsed.description()));
      }
      // The root element decides the format, not the extension. Both CxF3 cases share one reader
      // and differ only in the namespace prefix passed to it.
      switch (spotreaders::DetectCxfKind(xml.document_element())) {
        case spotreaders::TCxfKind::Cxf3Prefixed:
          docs = ImportCXF3(xml, "cc:");
          break;
        case spotreaders::TCxfKind::Cxf3Default:
          docs = ImportCXF3(xml, "");
          break;
        case spotreaders::TCxfKind::Cxf2:
          docs = ImportCXF2(xml);
          break;
        case spotreaders::TCxfKind::Unknown:
          throw EGeneralError("Unknown colour file format");
      }
    } else {
      // This branch takes its measuring conditions from the "Instrument" parameter as JSON; the
      // CxF readers return theirs together with the colours.
      TInstrument instrument;
      FromJson(TJson::parse(params["Instrument"].AsString()), instrument);
      docs = importExpressoInk(TStr::ReadUnicodeSafe(FFileName), instrument);
    }
    docs = WithoutRepeatedIds(docs);

    // The mere presence of "SkipSave" selects this branch; its value is not read. The caller gets
    // the documents in the status and Save is not called.
    if (params.Exists("SkipSave")) {
      currentStatus["docs"] = docs;
      if (params.Exists("InkId")) currentStatus["ink_id"] = params["InkId"].AsString();
    } else {
      const TJson skipped = Save(std::move(docs));
      if (!skipped.empty()) currentStatus["skipped"] = skipped;
    }
  } catch (const std::exception& e) {
    spdlog::error("Spot colour import of {} failed: {}", FFileName, e.what());
    SetError(e.what());
  }
  SetStatus("done");
}

// Fetches the current revisions of all ids in one request, then sorts the documents into new,
// overwritten and skipped ones. Returns the colour names of the skipped ones.
TJson TParallelImportSpots::Save(TJson docs) {
  TJson ids = TJson::array();
  for (const TJson& doc : docs) ids.push_back(doc["_id"]);
  std::map<std::string, std::string> revisions;
  for (const TJson& row : FCouch->PostAllDocs(kSpotsDB, TJson{{"keys", ids}})) {
    // CouchDB answers an unknown id with an error row that has no "id" or "value"; such a document
    // is treated as new.
    if (!row.is_object() || !row.contains("id") || !row.contains("value")) continue;
    const TJson& value = row["value"];
    // A deleted document is stored again like a new one.
    if (!value.is_object() || value.value("deleted", false)) continue;
    revisions[row["id"].get<std::string>()] = value.value("rev", std::string());
  }

  TJson toSave = TJson::array();
  TJson skipped = TJson::array();
  for (TJson& doc : docs) {
    const auto found = revisions.find(doc["_id"].get<std::string>());
    if (found == revisions.end()) {
      toSave.push_back(std::move(doc));
    } else if (FOverwrite) {
      doc["_rev"] = found->second;
      toSave.push_back(std::move(doc));
    } else {
      // The server would refuse it, and the stored ink target stays.
      skipped.push_back(doc["color"]);
    }
  }
  FCouch->SaveBulk(kSpotsDB, toSave);
  FCouch->RefreshStaleView(kSpotsDB, "config", "inktargets");
  Pause(std::chrono::milliseconds(2000));
  return skipped;
}

TJson TParallelImportSpots::ImportCXF3(const pugi::xml_node& xml, const std::string& ns) {
  const spotreaders::TSpotFile file = spotreaders::ReadCxf3(xml, ns);
  TJson docs = TJson::array();
  for (const TSpotColour& colour : file.colours) docs.push_back(InkTarget(colour, file.instrument, true));
  return docs;
}

TJson TParallelImportSpots::ImportCXF2(const pugi::xml_node& xml) {
  const spotreaders::TSpotFile file = spotreaders::ReadCxf2(xml);
  TJson docs = TJson::array();
  for (const TSpotColour& colour : file.colours) docs.push_back(InkTarget(colour, file.instrument, true));
  return docs;
}

TJson TParallelImportSpots::ImportCXF1(const pugi::xml_node&) { return TJson::array(); }

TJson TParallelImportSpots::importExpressoInk(const std::string& raw, const TInstrument& instrumentDoc) {
  // Starts from the default conditions and replaces only what the instrument document fills in, so
  // an empty illuminant or observer keeps the default.
  TInstrumentConditions instrument;
  if (!instrumentDoc.illuminant.empty()) instrument.illuminant = instrumentDoc.illuminant;
  if (!instrumentDoc.observer.empty()) instrument.observer = instrumentDoc.observer;
  TJson docs = TJson::array();
  // Each colour is copied because its CIELAB value is cleared; the zero L then makes InkTarget
  // compute it.
  for (TSpotColour colour : spotreaders::ReadInkText(raw)) {
    colour.lab = TLAB{};  // always from the spectrum
    docs.push_back(InkTarget(colour, instrument, false));
  }
  return docs;
}

// Takes the density of the spectrum four times, with the last argument 0 to 3 for K, C, M and Y,
// and lets MaxDensity name the channel.
std::string TParallelImportSpots::GetMaxDensityChannel(const TRemission& spectrum) {
  TCMYK densities;
  densities.K = TColors::SpectrumToDensity(spectrum, 0, 0);
  densities.C = TColors::SpectrumToDensity(spectrum, 0, 1);
  densities.M = TColors::SpectrumToDensity(spectrum, 0, 2);
  densities.Y = TColors::SpectrumToDensity(spectrum, 0, 3);
  return TColors::MaxDensity(densities);
}

// Without a curve of the chosen name, or for paper only, the result is an empty array rather than
// an error.
TJson TParallelImportSpots::ToneAims() const {
  TJson aims = TJson::array();
  if (FJustPaper || !FCurveData.is_object()) return aims;
  const auto curve = FCurveData.find(FTVICurve);
  if (curve == FCurveData.end() || !curve->is_object()) return aims;
  for (const auto& [position, value] : curve->items()) {
    const int point = static_cast<int>(TStr(position).ToDoubleSafe(0));
    // With "Linear", position "50" and value 0 give the aim 50; in another curve a 0 stays 0.
    double target = NumberOf(value);
    // The linear curve writes 0 where the aim is the position itself.
    if (target == 0 && FTVICurve == "Linear") target = point;
    aims.push_back({{"point", point}, {"target", target}, {"tolerance", {3.0, 5.0}}});
  }
  return aims;
}

TJson TParallelImportSpots::InkTarget(const TSpotColour& colour, const TInstrumentConditions& instrument,
                                      bool fromCxf) const {
  // Every aim is computed from 400..700 nm; a shorter spectrum has none.
  if (colour.spectrum.size() < 31) {
    throw EGeneralError(fmt::format("Missing remission: colour \"{}\" has no complete spectrum", colour.name));
  }
  const TRemission visible(colour.spectrum.begin(), colour.spectrum.begin() + 31);
  const TTaskParameters& params = Parameters();

  TInkTargetDoc ink = targetsetimport::WithDefaults<TInkTargetDoc>();
  // The id joins target set and colour name, so importing the same name again meets the stored
  // document, which Save then overwrites or skips.
  ink._id = "inktarget_" + FTargetsetId + "_" + colour.name;
  ink.targetset_id = FTargetsetId;
  ink.color = colour.name;
  ink.color_id = colour.name;
  ink.color_type = "Spot";
  if (fromCxf && params.Exists("DensityFilter") && params["DensityFilter"].AsString() == "KCMY filter") {
    ink.channel = GetMaxDensityChannel(visible);
  }
  ink.density.target = TColors::SpectrumToSpectralDensity(visible);
  ink.density.tolerance = {0.05, 0.1};
  ink.delta_e.tolerance = {3.0, 5.0, 5.0};
  if (fromCxf) {
    const char* densityNames[] = {"Density1", "Density2"};
    // Each limit is replaced on its own: with only "Density2" given, as 0.2, the tolerance becomes
    // 0.05 and 0.2.
    for (std::size_t i = 0; i < 2; ++i) {
      if (params.Exists(densityNames[i])) ink.density.tolerance[i] = params[densityNames[i]].AsDouble();
    }
    const char* deltaNames[] = {"DeltaE1", "DeltaE2", "DeltaE3"};
    for (std::size_t i = 0; i < 3; ++i) {
      if (params.Exists(deltaNames[i])) ink.delta_e.tolerance[i] = params[deltaNames[i]].AsDouble();
    }
  }

  const TXYZ xyz = TColors::SpectrumToXYZ(visible, instrument);
  TLAB lab = colour.lab;
  // A CIELAB value from the file takes precedence; an L of 0 counts as not given and is computed
  // from the spectrum. The RGB colour below comes from the spectrum in either case.
  if (lab.L == 0) lab = TColors::XYZToLAB(xyz, -2, instrument.illuminant, instrument.observer);
  ink.lab.target = {lab.L, lab.a, lab.b};
  const TRGB rgb = TColors::XYZToRGB(xyz);
  ink.rgb = {rgb.R, rgb.G, rgb.B};
  ink.hex = fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B);
  // Keeps text readable on the colour: L 85 gives black text, exactly 80 still gives white.
  ink.hex_text = lab.L > 80 ? "#000000" : "#FFFFFF";
  ink.spectrum.start = 400;
  ink.spectrum.step = 10;
  ink.spectrum.colorimetric = colour.spectrum;

  TJson doc = ToJson(ink);
  // The document leaves here without a revision; Save adds the stored one when it overwrites.
  doc.erase("_rev");
  doc["dotgain"]["targets"] = ToneAims();
  return doc;
}

}  // namespace vel
