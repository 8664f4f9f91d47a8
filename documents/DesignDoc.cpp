#include "documents/DesignDoc.h"

#include <initializer_list>

#include "common/Str.h"

namespace vel {

namespace {

constexpr const char* kAcceptAll = "function (newDoc, oldDoc, userCtx) { return true; }";

// Creates the script object on first use.
TJson& ScriptObject(TJson& member) {
  if (!member.is_object()) member = TJson::object();
  return member;
}

struct TViewEntry {
  const char* name;
  const char* resource;
  const char* reduce;  // empty: no reduce
};

struct TScriptEntry {
  const char* name;
  const char* resource;
};

std::string Script(const char* resource) { return TStr::ReadTextResource(resource); }

void AddViews(TDesignDoc& doc, std::initializer_list<TViewEntry> views) {
  for (const auto& v : views) doc.AddView(v.name, Script(v.resource), v.reduce);
}

template <class Add>
void AddScripts(std::initializer_list<TScriptEntry> scripts, Add add) {
  for (const auto& s : scripts) add(s.name, Script(s.resource));
}

}  // namespace

const TFieldTable<TDesignDoc>& TDesignDoc::Fields() {
  using D = TDesignDoc;
  static const TFieldTable<D> table(Field("_id", &D::_id), Field("_rev", &D::_rev),
                                    Field("language", &D::language).Default("javascript"),
                                    Field("version", &D::version).Default(1), Field("views", &D::views),
                                    Field("lists", &D::lists), Field("updates", &D::updates),
                                    Field("shows", &D::shows), Field("lib", &D::lib),
                                    Field("validate_doc_update", &D::validate_doc_update).Default(kAcceptAll));
  return table;
}

void TDesignDoc::AddView(const std::string& name, const std::string& map, const std::string& reduce) {
  TJson view = TJson::object();
  view["map"] = map;
  if (!reduce.empty()) view["reduce"] = reduce;
  ScriptObject(views)[name] = std::move(view);
}

void TDesignDoc::AddList(const std::string& name, const std::string& map) { ScriptObject(lists)[name] = map; }
void TDesignDoc::AddShow(const std::string& name, const std::string& func) { ScriptObject(shows)[name] = func; }
void TDesignDoc::AddUpdate(const std::string& name, const std::string& func) { ScriptObject(updates)[name] = func; }
void TDesignDoc::AddLib(const std::string& name, const std::string& func) { ScriptObject(lib)[name] = func; }
void TDesignDoc::AddValidateDocUpdate(const std::string& func) { validate_doc_update = func; }

ordered_json ToJson(const TDesignDoc& doc) {
  ordered_json out = ordered_json::object();
  TDesignDoc::Fields().Write(doc, out);
  // Unset means absent: no null script objects, no empty id or revision.
  for (const char* key : {"_id", "_rev"}) {
    if (out[key] == "") out.erase(key);
  }
  for (const char* key : {"views", "lists", "updates", "shows", "lib"}) {
    if (out[key].is_null()) out.erase(key);
  }
  return out;
}

std::string WriteJson(const TDesignDoc& doc) { return WriteJson(ToJson(doc)); }

TDesignDoc TDesignDoc::CreateJobDesign() {
  TDesignDoc doc;
  doc._id = "_design/job";
  doc.version = kJobDesignVersion;
  doc.AddValidateDocUpdate(Script("JOB_VALIDATE_DOC_UPDATE"));
  AddViews(doc, {
                    {"inktargets", "JOB_VIEW_INKTARGETS", ""},
                    {"inktargets_reports", "JOB_VIEW_INKTARGETS_REPORTS", ""},
                    {"export", "JOB_VIEW_EXPORT", ""},
                    {"measurements", "JOB_VIEW_MEASUREMENTS", ""},
                    {"measurements_plus_inline", "JOB_VIEW_MEASUREMENTS_PLUS_INLINE", ""},
                    {"measurements_side", "JOB_VIEW_MEASUREMENTS_SIDE", ""},
                    {"density", "JOB_VIEW_DENSITY", ""},
                    {"scored_tvis", "JOB_VIEW_SCORED_TVIS", ""},
                    {"colorbar", "JOB_VIEW_COLORBAR", ""},
                    {"status", "JOB_VIEW_STATUS", ""},
                    {"density_avg", "JOB_VIEW_DENSITY_AVG", "_stats"},
                    {"deltae_avg", "JOB_VIEW_DELTAE_AVG", "_stats"},
                    {"deltae_avg_scca", "JOB_VIEW_DELTAE_AVG_SCCA", "_stats"},
                    {"dotgain_avg", "JOB_VIEW_DOTGAIN_AVG", "_stats"},
                    {"overprints_avg", "JOB_VIEW_OVERPRINTS_AVG", "_stats"},
                    {"paper_deltae_avg", "JOB_VIEW_PAPER_DELTAE_AVG", "_stats"},
                    {"paper_deltaab_avg", "JOB_VIEW_PAPER_DELTAAB_AVG", "_stats"},
                    {"gray_avg", "JOB_VIEW_GRAY_AVG", "_stats"},
                    {"gray_avg_report", "JOB_VIEW_GRAY_AVG_REPORT", "_stats"},
                    {"midtone_avg", "JOB_VIEW_MIDTONE_AVG", "_stats"},
                    {"dotgain_avg_report", "JOB_VIEW_DOTGAIN_AVG_REPORT", "_stats"},
                    {"print_lab", "JOB_VIEW_PRINT_LAB", "_sum"},
                });
  AddScripts(
      {
          {"export-xml", "JOB_LIST_EXPORT_XML"},
          {"export-xml-internal", "JOB_LIST_EXPORT_XML_INTERNAL"},
          {"export-cgats", "JOB_LIST_EXPORT_CGATS"},
          {"export-cbf", "JOB_LIST_EXPORT_CBF"},
          {"command-scando", "JOB_LIST_SCANDO"},
          {"command-scandospot", "JOB_LIST_SCANDOSPOT"},
          {"status-qdm", "JOB_LIST_STATUS_QDM"},
          {"currentjob", "JOB_LIST_CURRENTJOB"},
      },
      [&](const char* name, const std::string& source) { doc.AddList(name, source); });
  AddScripts(
      {
          {"keystatus_changed", "JOB_SHOW_KEYSTATUS_CHANGED"},
          {"scoring", "JOB_SHOW_SCORING"},
          {"scoring_result", "JOB_SHOW_SCORING_RESULT"},
          {"measurement_data", "JOB_SHOW_MEASUREMENT_DATA"},
          {"patches_key", "JOB_SHOW_PATCHES_KEY"},
          {"scca_targets", "JOB_SHOW_SCCA_TARGETS"},
          {"measurement_info", "JOB_SHOW_MEASUREMENT_INFO"},
          {"measurement_avg", "JOB_SHOW_MEASUREMENT_AVG"},
          {"measurement_rgb", "JOB_SHOW_MEASUREMENT_RGB"},
          {"measurement_scoring", "JOB_SHOW_MEASUREMENT_SCORING"},
          {"regulation_strength", "JOB_SHOW_REGULATION_STRENGTH"},
          {"measurement_report", "JOB_SHOW_MEASUREMENT_REPORT"},
          {"loop_xml_export", "JOB_SHOW_LOOP_XML_EXPORT"},
          {"grapho_colorbar", "JOB_SHOW_GRAPHO_COLORBAR"},
          {"one_patch", "JOB_SHOW_ONE_PATCH"},
          {"second_run_units", "JOB_SHOW_SECOND_RUN_UNITS"},
      },
      [&](const char* name, const std::string& source) { doc.AddShow(name, source); });
  AddScripts(
      {
          {"save-target", "JOB_UPDATE_SAVE_TARGET"},
          {"save-unit-strength", "JOB_UPDATE_UNIT_STRENGTH"},
          {"delete-measurement", "JOB_UPDATE_DELETE_MEASUREMENT"},
          {"save-ok-sheet", "JOB_UPDATE_SAVE_OK_SHEET"},
          {"revert-inktarget-lab", "JOB_UPDATE_REVERT_LAB"},
      },
      [&](const char* name, const std::string& source) { doc.AddUpdate(name, source); });
  AddScripts(
      {
          {"colorbar", "JOB_LIB_COLORBAR"},
          {"indexes", "JOB_LIB_INDEXES"},
          {"scoring", "JOB_LIB_SCORING"},
          {"exports", "JOB_LIB_EXPORTS"},
      },
      [&](const char* name, const std::string& source) { doc.AddLib(name, source); });
  return doc;
}

TDesignDoc TDesignDoc::CreateReportDesign() {
  TDesignDoc doc;
  doc._id = "_design/reports";
  doc.version = kReportDesignVersion;
  AddViews(doc, {
                    {"grays", "REPORT_VIEW_GRAYS", ""},
                    {"midtoneSpread", "REPORT_VIEW_MIDTONE", ""},
                    {"overprints", "REPORT_VIEW_OVERPRINTS", ""},
                    {"paper", "REPORT_VIEW_PAPER", ""},
                    {"solids", "REPORT_VIEW_SOLIDS", ""},
                    {"spots", "REPORT_VIEW_SPOTS", ""},
                    {"tvis", "REPORT_VIEW_TVIS", ""},
                    {"sheetConsistency", "REPORT_VIEW_SHEET_CONSISTENCY", ""},
                    {"inkNames", "REPORT_VIEW_INK_NAMES", ""},
                    {"scoringsTime", "REPORT_VIEW_SCORINGS_TIME", ""},
                    {"numbersInfo", "REPORT_VIEW_NUMBERS_INFO", ""},
                    {"colorimetricReport", "REPORT_VIEW_COLORIMETRIC_REPORT", ""},
                    {"result", "REPORT_VIEW_RESULT", "_sum"},
                    {"inkAverages", "REPORT_VIEW_INK_AVERAGES", "_sum"},
                    {"dotgainResult", "REPORT_VIEW_DOTGAIN_RESULT", "_sum"},
                    {"paperResult", "REPORT_VIEW_PAPER_RESULT", "_sum"},
                    {"g7Result", "REPORT_VIEW_G7_RESULT", "_sum"},
                    {"g7Values", "REPORT_VIEW_G7_VALUES", "_sum"},
                    {"overprintsResult", "REPORT_VIEW_OVERPRINTS_RESULT", "_sum"},
                });
  doc.AddList("productionReport", Script("REPORT_LIST_PRODUCTION"));
  doc.AddList("bySheetCode", Script("REPORT_LIST_BY_SHEET_CODE"));
  doc.AddUpdate("saveResults", Script("REPORT_UPDATE_SAVE"));
  doc.AddLib("scoring", Script("REPORT_LIB_SCORING"));
  return doc;
}

TDesignDoc TDesignDoc::CreateG7Design() {
  TDesignDoc doc;
  doc._id = "_design/g7";
  doc.version = kG7DesignVersion;
  AddViews(doc, {
                    {"cmy_density", "G7_VIEW_CMY_DENSITY", "_stats"},
                    {"k_density", "G7_VIEW_K_DENSITY", "_stats"},
                    {"cmy_l", "G7_VIEW_CMY_L", "_stats"},
                    {"cmy_a", "G7_VIEW_CMY_A", "_stats"},
                    {"cmy_b", "G7_VIEW_CMY_B", "_stats"},
                    {"k_l", "G7_VIEW_K_L", "_stats"},
                    {"k_a", "G7_VIEW_K_A", "_stats"},
                    {"k_b", "G7_VIEW_K_B", "_stats"},
                    {"paper_a", "G7_VIEW_PAPER_A", "_stats"},
                    {"paper_b", "G7_VIEW_PAPER_B", "_stats"},
                });
  return doc;
}

TDesignDoc TDesignDoc::CreateJobsIndexDesign() {
  TDesignDoc doc;
  doc._id = "_design/jobs";
  doc.version = 1;
  AddViews(doc, {
                    {"ctp", "JOBS_VIEW_CTP", ""},
                    {"customer", "JOBS_VIEW_CUSTOMER", "_sum"},
                    {"press", "JOBS_VIEW_PRESS", "_sum"},
                    // read grouped like customer and press: a job count per target set
                    {"targetset", "JOBS_VIEW_TARGETSET", "_sum"},
                    {"timestamp", "JOBS_VIEW_TIMESTAMP", ""},
                    {"trend", "JOBS_VIEW_TREND", ""},
                });
  doc.AddUpdate("saveScore", Script("JOBS_UPDATE_SAVE_SCORE"));
  return doc;
}

TDesignDoc TDesignDoc::CreateImportDesign() {
  TDesignDoc doc;
  doc._id = "_design/import";
  doc.AddUpdate("mark_progress",
                "function (doc, req) { if (!doc) { doc = { _id: req.id } }; doc.last_db = req.body; "
                "return [doc, toJSON({success: true})]; }");
  return doc;
}

}  // namespace vel
