// The command service: the tone value curve documents of the printing
// standards, kept in the central database with built-in copies.
#include <spdlog/spdlog.h>

#include <exception>
#include <string_view>

#include "common/EmbeddedResources.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "shell/service/ReportServer.h"

namespace vel {

namespace {

struct TCurveDocument {
  const char* id;
  const char* resource;
  // Whether the stored document is checked against the copy's "Linear"
  // curve; older installations stored these without it.
  bool checkLinear;
  TJson TReportDataStore::*field;
};

constexpr TCurveDocument kCurveDocuments[] = {
    {"tvi_curves_2004", "TVI_CURVES_2004", true, &TReportDataStore::tvi2004},
    {"tvi_curves_2013", "TVI_CURVES_2013", true, &TReportDataStore::tvi2013},
    {"tvi_curves_japan_2011", "TVI_CURVES_JAPAN_2011", false, &TReportDataStore::tviJapan2011},
    {"tvi_curves_g7_2006", "TVI_CURVES_G7_2006", false, &TReportDataStore::tviG72006},
};

TJson BuiltInCopy(const char* resource) {
  const auto text = FindEmbeddedResource(resource);
  if (!text) throw EGeneralError(std::string("Missing built-in resource ") + resource);
  return TJson::parse(*text);
}

// Outdated: no "Linear" curve, or one that differs from the copy's.
bool IsOutdated(const TJson& stored, const TJson& copy) {
  const auto linear = stored.find("Linear");
  return linear == stored.end() || *linear != copy["Linear"];
}

}  // namespace

void TReportServer::BootstrapTVICurves() { InitializeTVICurves(); }

void TReportServer::InitializeTVICurves() {
  for (const TCurveDocument& curves : kCurveDocuments) {
    TJson& field = FDataStore.*curves.field;
    const TJson copy = BuiltInCopy(curves.resource);
    TJson stored;
    try {
      stored = FCouch->GetDocument(kCentralDB, curves.id);
    } catch (const ECouchError_NotFound&) {
      stored = nullptr;
    } catch (const std::exception& e) {
      // Nothing can be saved either: the copy serves this run.
      spdlog::error("The curve document {} cannot be read; the built-in copy is used: {}", curves.id, e.what());
      field = copy;
      continue;
    }
    if (stored.is_object() && !(curves.checkLinear && IsOutdated(stored, copy))) {
      field = std::move(stored);
      continue;
    }
    // Missing or outdated: the copy goes over the stored revision.
    TJson replacement = copy;
    if (stored.is_object() && stored.contains("_rev")) replacement["_rev"] = stored["_rev"];
    try {
      const TJson saved = FCouch->SaveDocument(kCentralDB, replacement);
      if (saved.contains("rev")) replacement["_rev"] = saved["rev"];
    } catch (const std::exception& e) {
      spdlog::error("The curve document {} cannot be saved; the built-in copy is used: {}", curves.id, e.what());
    }
    field = std::move(replacement);
  }
}

std::string TReportServer::GetTVICurves(const std::string& targetsetId) const {
  std::string standard;
  for (const TJson* family : {&FDataStore.targetsetsDocs, &FDataStore.spotTargetsetsDocs}) {
    if (!family->is_object()) continue;
    const auto found = family->find(targetsetId);
    if (found == family->end() || !found->is_object()) continue;
    const auto curve = found->find("tvi_curve");
    standard = curve != found->end() && curve->is_string() ? curve->get<std::string>() : "";
  }
  const TJson* chosen = &FDataStore.tvi2013;
  if (standard == "ISO 12647-2 : 2004") chosen = &FDataStore.tvi2004;
  if (standard == "Japan Color 2011") chosen = &FDataStore.tviJapan2011;
  if (standard == "G7") chosen = &FDataStore.tviG72006;
  return chosen->is_object() ? WriteJson(*chosen) : "{}";
}

}  // namespace vel
