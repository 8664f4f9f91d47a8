/*
 * Reads, edits, deletes, imports and exports target sets and their ink targets, which are kept as
 * CouchDB documents. Ordinary sets are mostly read through targetsetstore, which can fall back to
 * another database; spot sets are read from kSpotsDB directly. Imports, saves and deletions report
 * their outcome through the callback. Importing a CGATS or CxF file takes two rounds: the picked
 * file is recognised and parameters are asked for, then StoreFileForImport must have kept its text
 * before ImportCGATS parses it. File dialogs answer later, so their callbacks first check that the
 * controller still exists.
 */
#include "shell/TargetsetsController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

#include "colour/G7Curve.h"
#include "colour/TargetsetDoc.h"
#include "common/JsonMembers.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"
#include "documents/InkTargetDoc.h"
#include "documents/JsonMapping.h"
#include "tasks/JobTemplateMapping.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

constexpr const char* kAlreadyExists = "Targetset already exists";

// Cuts blanks at both ends and keeps those inside: " a b\n" has its first character at 1 and its
// last at 3, which gives "a b". Text made of blanks alone gives "".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool IsBlank(const std::string& text) { return Trimmed(text).empty(); }

std::string TextOf(const TJson& object, const char* member) { return jsonmember::Text(object, member); }

// Treats a missing member and a null one alike and returns a copy. The kind of a value that is
// found is not checked, so callers that need an object or an array test for it themselves.
TJson MemberOr(const TJson& object, const char* member, TJson fallback) {
  const auto found = object.find(member);
  return found == object.end() || found->is_null() ? std::move(fallback) : *found;
}

// Every backslash doubled: the form the page hands back unchanged.
std::string DoubledBackslashes(const std::string& path) {
  std::string doubled;
  for (const char c : path) {
    doubled += c;
    if (c == '\\') doubled += '\\';
  }
  return doubled;
}

std::string RemoveAll(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// The import parameters of the page, in the order the imports take them.
struct TImportParams {
  TJson cmy[5];
  TJson tvi;
  std::string tviK, tviC, tviM, tviY, defaultGrays;

  explicit TImportParams(const TJson& params) {
    const char* names[] = {"cmy1", "cmy2", "cmy3", "cmy4", "cmy5"};
    // Missing lists become empty arrays and a missing tvi an empty object, so the imports are not
    // handed a null.
    for (int i = 0; i < 5; ++i) cmy[i] = MemberOr(params, names[i], TJson::array());
    tvi = MemberOr(params, "tvi", TJson::object());
    tviK = TextOf(params, "tvi_K");
    tviC = TextOf(params, "tvi_C");
    tviM = TextOf(params, "tvi_M");
    tviY = TextOf(params, "tvi_Y");
    defaultGrays = TextOf(params, "default_grays");
  }
};

// Runs query before the view is read in whichever database is tried, so the callback has to set up
// the whole request, beginning with StartQuery.
TJson ViewRowsWithFallback(ICouchDB& couch, const std::function<void(ICouchDB&)>& query) {
  return targetsetstore::ReadWithFallback([&](const char* database) {
           query(couch);
           return couch.GetView(database, "config", "inktargets");
         })
      .value;
}

}  // namespace

// Tries the formats in turn: CGATS by its text, JSON by parsing it, and last an XML job template.
// The name is filled in for CGATS and job templates; a file that fits none of them comes back as
// the default result.
TDetectedImportFile DetectImportFileFormat(const std::string& path) {
  TDetectedImportFile detected;
  const std::string text = TStr::ReadUnicodeSafe(path);

  // CGATS: the descriptor names the set; a "CMYK_K" column proves the format.
  std::istringstream lines(text);
  std::string line;
  std::string descriptor;
  while (std::getline(lines, line)) {
    if (line.rfind("FILE_DESCRIPTOR", 0) == 0) {
      std::string name = Trimmed(line);
      // A line of FILE_DESCRIPTOR, a tab and "My Set" in quotes leaves My Set: the keyword is cut
      // off, then quotes and tabs are removed.
      name.erase(0, std::string("FILE_DESCRIPTOR").size());
      descriptor = RemoveAll(RemoveAll(name, '"'), '\t');
    }
    // The search ends at the first such line, so a descriptor counts when it stands above it, and
    // the last of several wins.
    if (line.find("CMYK_K") != std::string::npos) {
      detected.format = TImportFileFormat::Cgats;
      detected.name = descriptor;
      return detected;
    }
  }

  try {
    // JSON with an array or a plain value at the top is not a target set and goes on to the XML
    // test.
    if (TJson::parse(text).is_object()) {
      detected.format = TImportFileFormat::JsonTargetset;
      return detected;
    }
  } catch (const TJson::exception&) {
    // Not JSON: maybe XML.
  }

  std::string xmlText = text;
  // These three bytes are the UTF-8 byte order mark; without them the buffer begins with the
  // markup.
  if (xmlText.rfind("\xEF\xBB\xBF", 0) == 0) xmlText.erase(0, 3);
  pugi::xml_document xml;
  if (xml.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default, pugi::encoding_utf8) &&
      jobtemplate::IsJobTemplate(xml)) {
    detected.format = TImportFileFormat::CxfJobTemplate;
    // The template is named after its file: "sets/Coated.cxf" gives "Coated".
    detected.name = std::filesystem::path(path).stem().string();
  }
  return detected;
}

// dialogs may be null, in which case exporting and picking a file throw. A null couch is replaced
// by a connection to the database URL of the settings.
TTargetsetsController::TTargetsetsController(TTargetsetCallback callback,
                                             std::shared_ptr<ITargetsetFileDialogs> dialogs, ICouchDBPtr couch)
    : FCallback(std::move(callback)), FDialogs(std::move(dialogs)), FCouch(std::move(couch)) {
  if (!FCouch) FCouch = std::make_shared<TCouchDBIndy>(TSettings::Get()->databaseUrl);
}

void TTargetsetsController::Notify(TTargetsetCallbackType type, const TJson& payload) {
  if (FCallback) FCallback(type, payload);
}

// Finds the view row with the key [set id, colour id] and takes the ink from one of two places,
// depending on how it is stored. Throws when there is no row. When the row holds no ink, the
// result is an object with just targetset_id.
TJson TTargetsetsController::GetInktarget(const std::string& targetsetId, const std::string& colorId) {
  const TJson rows = ViewRowsWithFallback(*FCouch, [&](ICouchDB& couch) {
    couch.StartQuery();
    couch.AddQueryParam("key", WriteJson(TJson::array({targetsetId, colorId})));
    couch.AddQueryParam("include_docs", "true");
  });
  if (!rows.is_array() || rows.empty())
    throw EGeneralError("Ink target not found: " + targetsetId + " / " + colorId);
  const TJson& row = rows[0];
  const TJson value = MemberOr(row, "value", TJson::object());
  TJson ink;
  // An _id in the row's value marks an ink with a document of its own, which is then the row's
  // doc. Otherwise doc is the whole target set and the ink is looked up in its inks by colour id.
  if (value.is_object() && value.contains("_id")) {
    ink = MemberOr(row, "doc", TJson::object());
  } else {
    const TJson doc = MemberOr(row, "doc", TJson::object());
    const TJson inks = MemberOr(doc, "inks", TJson::object());
    ink = inks.is_object() ? MemberOr(inks, colorId.c_str(), TJson::object()) : TJson::object();
  }
  // Assigning a member by name would throw on an array or a text.
  if (!ink.is_object()) ink = TJson::object();
  ink["targetset_id"] = targetsetId;
  return ink;
}

TJson TTargetsetsController::GetInktargets(const std::string& targetsetId) {
  return ViewRowsWithFallback(*FCouch, [&](ICouchDB& couch) {
    couch.StartQuery();
    // CouchDB sorts objects after other kinds of values, so the range from [id] to [id, {}] takes
    // in the keys that begin with this id. For "A" it covers ["A","cyan"] but not ["B","cyan"].
    couch.AddQueryParam("startkey", WriteJson(TJson::array({targetsetId})));
    couch.AddQueryParam("endkey", WriteJson(TJson::array({targetsetId, TJson::object()})));
    couch.AddQueryParam("include_docs", "true");
  });
}

// The shape of the result depends on spotName. With a name it is the value of the one matching
// row, or an empty object when there are no rows or several; without a name it is the array of the
// set's rows.
TJson TTargetsetsController::GetSpotInktargets(const std::string& targetsetId, const std::string& spotName) {
  FCouch->StartQuery();
  if (!spotName.empty()) {
    FCouch->AddQueryParam("key", WriteJson(TJson::array({targetsetId, spotName})));
    const TJson rows = FCouch->GetView(kSpotsDB, "config", "inktargets");
    if (rows.is_array() && rows.size() == 1) return MemberOr(rows[0], "value", TJson::object());
    return TJson::object();
  }
  FCouch->AddQueryParam("startkey", WriteJson(TJson::array({targetsetId})));
  FCouch->AddQueryParam("endkey", WriteJson(TJson::array({targetsetId, TJson::object()})));
  TJson rows = FCouch->GetView(kSpotsDB, "config", "inktargets");
  return rows.is_array() ? rows : TJson::array();
}

namespace {

// Turns view rows into an object that maps the row's key to its document. Rows whose key is not a
// text, or is an empty one, are skipped; of two rows with the same key the later wins, and a row
// without a document gives null.
TJson ByName(const TJson& rows) {
  TJson byName = TJson::object();
  if (!rows.is_array()) return byName;
  for (const auto& row : rows) {
    const auto key = row.find("key");
    if (key == row.end() || !key->is_string() || key->get<std::string>().empty()) continue;
    byName[key->get<std::string>()] = MemberOr(row, "doc", TJson());
  }
  return byName;
}

}  // namespace

// Passes on the error of a server that is off; its handler must stand before the general one, as
// the first match is taken. Other failures are logged and give an empty object, so an empty result
// can also mean a failed read.
TJson TTargetsetsController::GetTargetsets() {
  try {
    return ByName(targetsetstore::AllTargetsets(*FCouch).value);
  } catch (const ECouchError_ServerOff&) {
    throw;  // not an empty list: the caller says why
  } catch (const std::exception& e) {
    spdlog::warn("Reading the target sets failed: {}", e.what());
    return TJson::object();
  }
}

// Handles errors as GetTargetsets does, but asks kSpotsDB alone, with no other database to fall
// back to.
TJson TTargetsetsController::GetSpotTargetsets() {
  try {
    FCouch->StartQuery();
    FCouch->AddQueryParam("include_docs", "true");
    return ByName(FCouch->GetView(kSpotsDB, "config", "targetsets"));
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception& e) {
    spdlog::warn("Reading the spot target sets failed: {}", e.what());
    return TJson::object();
  }
}

void TTargetsetsController::DeleteTargetset(const std::string& /*name*/, const std::string& docId,
                                            const std::string& docRev, bool isSpot) {
  // A blank id would name the database itself.
  if (IsBlank(docId)) throw EGeneralError("No targetset id given");
  const char* db = isSpot ? kSpotsDB : kTargetsetsDB;
  // The set goes first: if the server refuses, for instance because docRev is out of date, this
  // throws before an ink target is touched.
  FCouch->DeleteDocument(db, docId, docRev);

  FCouch->StartQuery();
  FCouch->AddQueryParam("startkey", WriteJson(TJson::array({docId})));
  FCouch->AddQueryParam("endkey", WriteJson(TJson::array({docId, TJson::object()})));
  for (const auto& row : FCouch->GetView(db, "config", "inktargets")) {
    // Ink targets held in the target set itself went with it; only the
    // stand-alone documents carry an id of their own.
    const TJson value = MemberOr(row, "value", TJson::object());
    const std::string id = value.is_object() ? TextOf(value, "_id") : "";
    // A row can also point at the set itself, which is already deleted and must not be deleted
    // twice.
    if (IsBlank(id) || id == docId) continue;
    FCouch->DeleteDocument(db, id, TextOf(value, "_rev"));
  }
  Notify(TTargetsetCallbackType::tctDeleteDone, {{"type", isSpot ? "spot_targetsets" : "targetsets"}});
}

void TTargetsetsController::ExportTargetset(const std::string& name, TExportDone done) {
  if (!FDialogs) throw EGeneralError("no file dialogs");
  // FAlive belongs to the controller. Once the weak pointer has expired, `this` must not be used,
  // so the dialog's answer is dropped.
  std::weak_ptr<bool> alive = FAlive;
  FDialogs->PickSaveFile("*.json", ".json", name + ".json",
                         [this, alive, name, done](const std::optional<std::string>& chosen) {
                           if (alive.expired()) return;
                           // Cancelling is not an error: done gets an empty path and no
                           // notification is sent.
                           if (!chosen || chosen->empty()) {
                             if (done) done("");
                             return;
                           }
                           WriteExport(name, *chosen, done);
                         });
}

// Calls done at the end with the path, or with an empty text when no set has this name or a step
// failed. A failure is also reported as tctSaveError, before done runs.
void TTargetsetsController::WriteExport(const std::string& name, const std::string& path, const TExportDone& done) {
  std::string written;
  try {
    const TJson rows = targetsetstore::ReadWithFallback([&](const char* database) {
                         FCouch->StartQuery();
                         FCouch->AddQueryParam("include_docs", "true");
                         return FCouch->PostView(database, "config", "targetsets",
                                                 {{"keys", TJson::array({name})}});
                       }).value;
    if (rows.is_array() && !rows.empty()) {
      TStr(MemberOr(rows[0], "doc", TJson::object()).dump(2)).WriteUnicodeSafe(path);
      written = path;
    }
  } catch (const std::exception& e) {
    Notify(TTargetsetCallbackType::tctSaveError, {{"error", e.what()}});
  }
  if (done) done(written);
}

// Has no separate handler for a server that is off, unlike GetTargetsets: a failure caught here is
// logged and gives an empty array.
TJson TTargetsetsController::GetPreinstalledTargetsets() {
  try {
    FCouch->StartQuery();
    FCouch->AddQueryParam("include_docs", "true");
    TJson docs = TJson::array();
    for (const auto& row : FCouch->GetAllDocs(kPreinstalledTargetsetsDB)) {
      // Design documents hold the database's views and are listed along with the others.
      if (TextOf(row, "id").find("_design") != std::string::npos) continue;
      docs.push_back(MemberOr(row, "doc", TJson()));
    }
    return docs;
  } catch (const std::exception& e) {
    spdlog::warn("Reading the preinstalled target sets failed: {}", e.what());
    return TJson::array();
  }
}

// Returns the paper's stored ndpc_100, or a density worked out from its lightness when that is
// missing, not a number or 0. A result of 0 means that no value could be had; failures are logged,
// not thrown.
double TTargetsetsController::GetPaperNDPC(const std::string& targetsetId) {
  try {
    const TJson paper = GetInktarget(targetsetId, "paper");
    double value = 0;
    const auto ndpc = paper.find("ndpc_100");
    if (ndpc != paper.end() && ndpc->is_number()) value = ndpc->get<double>();
    if (value == 0) {
      const TJson lab = MemberOr(paper, "lab", TJson::object());
      const TJson target = lab.is_object() ? MemberOr(lab, "target", TJson::array()) : TJson::array();
      if (!target.is_array() || target.empty() || !target[0].is_number()) return 0;
      // The first number of the Lab target is L*: a target of [95, 0, -2] passes on 95.
      value = CalculateVisualDNDPC(target[0].get<double>());
    }
    return value;
  } catch (const std::exception& e) {
    spdlog::warn("The paper's neutral density of {} failed: {}", targetsetId, e.what());
    return 0;
  }
}

// A lightness that the conversion refuses by throwing gives 0, which GetPaperNDPC hands on as "no
// value".
double TTargetsetsController::CalculateVisualDNDPC(double lightness) {
  try {
    return LStarToVisualDensity(lightness);
  } catch (const std::exception& e) {
    spdlog::warn("Visual density of L* {} failed: {}", lightness, e.what());
    return 0;
  }
}

// Stores one ink target sent as JSON text, either as a document of its own or as an entry in its
// target set. Nothing is caught here: malformed JSON, a failed read or a refused save reaches the
// caller as an exception, and no notification is sent.
void TTargetsetsController::SaveInktarget(const std::string& payload) {
  const TJson parsed = TJson::parse(payload);
  TInkTargetDoc ink = FromJson<TInkTargetDoc>(parsed);
  const bool spot = ink.color_type == "Spot" || ink.color_type == "Varnish";
  const char* db = spot ? kSpotsDB : kTargetsetsDB;

  // Densities are capped at 3.5: 4.2 is stored as 3.5, while 1.7 stays as it is.
  ink.density.target = std::min(ink.density.target, 3.5);
  ink.density.target_back = std::min(ink.density.target_back, 3.5);

  // The display colours are worked out anew from the Lab target, so values sent in the payload are
  // overwritten and cannot disagree with it.
  const TJson labTarget = ink.lab.target.empty() ? TJson::array() : TJson(ink.lab.target);
  const auto colour = targetsetstore::DisplayColourOf(labTarget);
  ink.rgb = colour.rgb;
  ink.hex = colour.hex;
  ink.hex_text = colour.hex_text;

  TJson targetset;
  bool fromCentral = false;
  if (spot) {
    targetset = FCouch->GetDocument(db, ink.targetset_id);
  } else {
    auto found = targetsetstore::ReadTargetset(*FCouch, ink.targetset_id);
    // Remembers which database answered, because a revision is valid just in the database it came
    // from.
    fromCentral = found.database != kTargetsetsDB;
    targetset = std::move(found.value);
  }

  // An ink with a revision already exists as a document, and a Spot ink gets one even when it is
  // new. What remains, including a new Varnish ink, becomes an entry in the inks of its set.
  if (!ink._rev.empty() || ink.color_type == "Spot") {
    // A set flagged as a varnish set turns its ink into Varnish, whatever type was sent. The
    // database was chosen above and does not change with it.
    if (targetset.value("varnish_targetset", false) == true) ink.color_type = "Varnish";
    TJson doc = ToJson(ink);
    FCouch->SaveDocument(db, doc);
  } else {
    // A set without a usable inks object gets an empty one, so that the entry below can be added.
    if (!targetset.contains("inks") || !targetset["inks"].is_object()) targetset["inks"] = TJson::object();
    // Replaces the colour's whole entry; the other inks are written back as they were read.
    targetset["inks"][ink.color_id] = ToJson(ink);
    // A target set read from the central database is new in the target-set
    // database.
    if (fromCentral) targetset.erase("_rev");
    FCouch->SaveDocument(db, targetset);
  }
  // A plain save ends with the same notification as an import of preinstalled sets.
  Notify(TTargetsetCallbackType::tctImportComplete);
}

// Keeps the file's text for ImportCGATS, which works from this copy and not from the path. The
// format has to be "cxf" or "cgats", the words that ImportPickedFile sends out; ImportCGATS
// refuses others.
void TTargetsetsController::StoreFileForImport(const std::string& path, const std::string& format) {
  FRawFile = TStr::ReadUnicodeSafe(path);
  FRawFormat = format;
}

void TTargetsetsController::PickTargetsetFileForImport() {
  // The text kept for an earlier import is dropped before the dialog opens, so it is gone even if
  // the user cancels.
  FRawFile.clear();
  if (!FDialogs) throw EGeneralError("no file dialogs");
  std::weak_ptr<bool> alive = FAlive;
  FDialogs->PickOpenFile("*.cxf;*.txt;*.cgats;*.json", [this, alive](const std::optional<std::string>& chosen) {
    if (alive.expired() || !chosen || chosen->empty()) return;
    try {
      ImportPickedFile(*chosen);
    } catch (const std::exception& e) {
      // The page's call is over: the failure reaches it as an import error.
      spdlog::error("Importing {} failed: {}", *chosen, e.what());
      Notify(TTargetsetCallbackType::tctSaveError, {{"error", e.what()}});
    }
  });
}

// A JSON target set is complete and is stored at once. For CGATS and CxF the method just announces
// path and name and asks for parameters; the import itself happens in ImportCGATS.
void TTargetsetsController::ImportPickedFile(const std::string& path) {
  const TDetectedImportFile detected = DetectImportFileFormat(path);
  switch (detected.format) {
    case TImportFileFormat::Cgats:
      Notify(TTargetsetCallbackType::tctCGATSParamsNeeded,
             {{"format", "cgats"}, {"path", DoubledBackslashes(path)}, {"name", detected.name}});
      return;
    case TImportFileFormat::CxfJobTemplate:
      Notify(TTargetsetCallbackType::tctCGATSParamsNeeded,
             {{"format", "cxf"}, {"path", DoubledBackslashes(path)}, {"name", detected.name}});
      return;
    case TImportFileFormat::JsonTargetset: {
      try {
        // Reading into TTargetsetDoc and writing it out again gives the document the members of
        // that type instead of copying the file as it stands.
        TJson doc = ToJson(TTargetsetDoc::ImportFromJSON(TStr::ReadUnicodeSafe(path)));
        const std::string id = TextOf(doc, "_id");
        if (IsBlank(id)) {
          Notify(TTargetsetCallbackType::tctSaveError, {{"error", "Targetset name is empty"}});
          return;
        }
        if (targetsetstore::DocumentExists(*FCouch, id)) {
          Notify(TTargetsetCallbackType::tctSaveError, {{"error", kAlreadyExists}});
          return;
        }
        // The file may carry the revision of the database it was exported from. CouchDB would take
        // a save with a revision as an update of an existing document and answer with a conflict.
        doc.erase("_rev");
        FCouch->SaveDocument(kTargetsetsDB, doc);
        Notify(TTargetsetCallbackType::tctCGATSDone, {{"name", TextOf(doc, "name")}});
      } catch (const std::exception& e) {
        Notify(TTargetsetCallbackType::tctSaveError, {{"error", e.what()}});
      }
      return;
    }
    case TImportFileFormat::Unknown:
      Notify(TTargetsetCallbackType::tctInvalidFile);
      return;
  }
}

// The last step of the CGATS, CxF and measurement imports. Name must have run on doc before,
// because the check asks for name while the save uses the _id in doc. A blank or taken name is
// reported and nothing is stored; a failing database call throws, and the calling import reports
// it.
void TTargetsetsController::StoreNewTargetset(TJson doc, const std::string& name) {
  if (IsBlank(name)) {
    Notify(TTargetsetCallbackType::tctSaveError, {{"error", "Targetset name is empty"}});
    return;
  }
  if (targetsetstore::DocumentExists(*FCouch, name)) {
    Notify(TTargetsetCallbackType::tctSaveError, {{"error", kAlreadyExists}});
    return;
  }
  doc.erase("_rev");
  FCouch->SaveDocument(kTargetsetsDB, doc);
  Notify(TTargetsetCallbackType::tctCGATSDone, {{"name", name}});
}

namespace {

// The name is also the document's id, which is why DocumentExists can be asked with a name. The
// tvi_curve that the import produced stays unless tvi_version is given.
void Name(TJson& doc, const TJson& params) {
  const std::string name = TextOf(params, "name");
  doc["_id"] = name;
  doc["name"] = name;
  const std::string tviVersion = TextOf(params, "tvi_version");
  if (!tviVersion.empty()) doc["tvi_curve"] = tviVersion;
}

}  // namespace

// Parses the text kept by StoreFileForImport with the given parameters. The outcome goes out as a
// notification: faulty fields as tctCGATSError, other failures as tctSaveError, success through
// StoreNewTargetset.
void TTargetsetsController::ImportCGATS(const TJson& params) {
  try {
    const TImportParams p(params);
    TTargetsetDoc imported;
    if (FRawFormat == "cxf") {
      imported = TTargetsetDoc::ImportFromCXF(FRawFile, p.cmy[0], p.cmy[1], p.cmy[2], p.cmy[3], p.cmy[4], p.tvi,
                                              p.tviK, p.tviC, p.tviM, p.tviY, p.defaultGrays);
    } else if (FRawFormat == "cgats") {
      imported = TTargetsetDoc::ImportFromCGATS(FRawFile, p.cmy[0], p.cmy[1], p.cmy[2], p.cmy[3], p.cmy[4], p.tvi,
                                                p.tviK, p.tviC, p.tviM, p.tviY, p.defaultGrays);
    } else {
      // Reached when no format was stored, or one other than the two above.
      throw EGeneralError("No file picked for the import");
    }
    TJson doc = ToJson(imported);
    // The import leaves the problems it found in the document itself; they are passed on as
    // error_fields and nothing is stored.
    const TJson errors = MemberOr(doc, "errors", TJson::array());
    if (errors.is_array() && !errors.empty()) {
      Notify(TTargetsetCallbackType::tctCGATSError, {{"error_fields", errors}});
      return;
    }
    Name(doc, params);
    StoreNewTargetset(std::move(doc), TextOf(params, "name"));
  } catch (const std::exception& e) {
    Notify(TTargetsetCallbackType::tctSaveError, {{"error", e.what()}});
  }
}

void TTargetsetsController::ImportFromMeasurement(const std::string& jobDB, const std::string& number,
                                                  const TJson& params) {
  try {
    const std::string name = TextOf(params, "name");
    // A taken name is answered before the measurement is read and converted, with a notification
    // of its own. A blank name passes here and is refused in StoreNewTargetset, which also repeats
    // the check for a taken one.
    if (!IsBlank(name) && targetsetstore::DocumentExists(*FCouch, name)) {
      Notify(TTargetsetCallbackType::tctAlreadyExists, TJson::object());
      return;
    }
    // Number "12" reads the document "measurement_12" of the job's database.
    const TJson measurement = FCouch->GetDocument(jobDB, "measurement_" + number);
    const TImportParams p(params);
    TJson doc = ToJson(TTargetsetDoc::ImportFromMeasurement(measurement.dump(), p.cmy[0], p.cmy[1], p.cmy[2],
                                                            p.cmy[3], p.cmy[4], p.tvi, p.tviK, p.tviC, p.tviM,
                                                            p.tviY, p.defaultGrays));
    Name(doc, params);
    StoreNewTargetset(std::move(doc), name);
  } catch (const std::exception& e) {
    Notify(TTargetsetCallbackType::tctSaveError, {{"error", e.what()}});
  }
}

// Copies the selected preinstalled sets into the target-set database under their own ids with one
// bulk save. Existing ids are not looked up first, so a set that is already there is left to the
// server to refuse.
void TTargetsetsController::ImportFromPreinstalled(const TJson& payload) {
  try {
    const TJson selected = MemberOr(payload, "selected", TJson::array());
    const std::string scoring = TextOf(payload, "scoring");
    TJson docs = TJson::array();
    if (selected.is_array() && !selected.empty()) {
      FCouch->StartQuery();
      FCouch->AddQueryParam("include_docs", "true");
      for (const auto& row : FCouch->PostAllDocs(kPreinstalledTargetsetsDB, {{"keys", selected}})) {
        // An unknown id gives a row without a document: nothing to copy.
        const auto doc = row.find("doc");
        if (doc == row.end() || !doc->is_object()) continue;
        TJson copy = *doc;
        copy["scoring_sheet"] = scoring;
        // This revision belongs to the preinstalled database; without it the copy is saved as a
        // new document.
        copy.erase("_rev");
        docs.push_back(std::move(copy));
      }
    }
    // The inner try keeps a refused document from skipping the notification below, so
    // tctImportError can be followed by tctImportComplete. A failure while reading goes to the
    // outer handler and sends the error alone.
    try {
      FCouch->SaveBulk(kTargetsetsDB, docs);
    } catch (const std::exception& e) {
      // The documents the server accepted are stored: the page reloads them
      // after hearing of the refused ones.
      Notify(TTargetsetCallbackType::tctImportError, {{"error", e.what()}});
    }
    Notify(TTargetsetCallbackType::tctImportComplete);
  } catch (const std::exception& e) {
    Notify(TTargetsetCallbackType::tctImportError, {{"error", e.what()}});
  }
}

}  // namespace vel
