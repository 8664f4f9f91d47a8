/*
 * Writes colour aims and tolerances from an XML job template into the ink documents that the
 * caller's map points to. Apply sets the order: a TTemplate looks up each object or tolerance set
 * by name and changes the documents listed for the ink id, then the derived values are computed
 * from what those documents hold by then. An absent object, set or ink id leaves the aim or
 * tolerance as it was. An object whose L, a or b is unusable is left out and its name goes back to
 * the caller.
 */
#include "tasks/JobTemplateMapping.h"

#include <cmath>
#include <limits>
#include <optional>

#include <pugixml.hpp>

#include "colour/G7Curve.h"
#include "common/Rounding.h"
#include "common/Str.h"
#include "tasks/XmlPaths.h"

namespace vel::jobtemplate {

namespace {

const std::vector<std::string> kObjects = {"cc:CxF", "cc:Resources", "cc:ObjectCollection", "cc:Object"};
const std::vector<std::string> kToleranceSets = {"cc:CxF", "cc:CustomResources", "et:eXactTolerancing", "et:QCSet"};

double Number(const pugi::xml_node& node) { return RoundHalfEven(TStr(node.text().get()).ToDoubleSafe(0), 2); }

// A number of the template that must be one: empty when it is missing or
// no number.
std::optional<double> StrictNumber(const pugi::xml_node& node) {
  if (!node) return std::nullopt;
  // NaN as the fallback marks text that is no number, so that a real 0 remains a valid value. The
  // check below turns away infinities too.
  const double value = TStr(node.text().get()).ToDoubleSafe(std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(value)) return std::nullopt;
  return RoundHalfEven(value, 2);
}

double NumberIn(const TJson& value) { return value.is_number() ? value.get<double>() : 0.0; }

// f."tolerance"[0] := value; element 1 is raised to it when it is less.
void ToleranceRule(TJson& ink, const char* field, double value) {
  // The [] operator adds a missing member as null, so the next test covers both a missing field
  // and one of another type.
  TJson& f = ink[field];
  if (!f.is_object()) f = TJson::object();
  TJson& tolerance = f["tolerance"];
  if (!tolerance.is_array() || tolerance.empty()) {
    tolerance = TJson::array({value});
    return;
  }
  tolerance[0] = value;
  // Keeps element 1 from lying below element 0: [3, 4] with the value 5 becomes [5, 5], with 2 it
  // becomes [2, 4].
  if (tolerance.size() > 1 && (!tolerance[1].is_number() || tolerance[1].get<double>() < value)) tolerance[1] = value;
}

// Replaces the whole tolerance of toField and keeps that field's other members. When the source
// has no tolerance, the target is not touched.
void CopyTolerance(TJson& to, const char* toField, const TJson& from, const char* fromField) {
  const auto field = from.find(fromField);
  if (field == from.end() || !field->is_object() || !field->contains("tolerance")) return;
  // A copy first: `to` may be `from`, and adding a member moves the others.
  TJson tolerance = (*field)["tolerance"];
  if (!to[toField].is_object()) to[toField] = TJson::object();
  to[toField]["tolerance"] = std::move(tolerance);
}

// Gives 0 when the target is missing, empty or does not start with a number.
double LabL(const TJson& ink) {
  const auto lab = ink.find("lab");
  if (lab == ink.end() || !lab->is_object()) return 0;
  const auto target = lab->find("target");
  return target != lab->end() && target->is_array() && !target->empty() ? NumberIn((*target)[0]) : 0;
}

class TTemplate {
 public:
  // Holds a node handle and a reference, not copies, so the XML document and the map must outlive
  // this object. The map is const, but the documents behind its pointers are changed.
  TTemplate(const pugi::xml_node& document, const TInkTargets& inks) : document_(document), inks_(inks) {}

  // The object's [L, a, b] as "lab"."target" of the ink id.
  void LabAim(const std::string& name, const std::string& inkId) {
    const auto lab = Lab(name, inkId);
    if (!lab) return;
    for (TJson* ink : Inks(inkId)) {
      if (!(*ink)["lab"].is_object()) (*ink)["lab"] = TJson::object();
      (*ink)["lab"]["target"] = *lab;
    }
  }

  // The object's L, a, b as one tone of "lab_g7" of the ink id.
  void G7Aim(const std::string& name, const std::string& inkId, const char* tone) {
    // Written to "lab_g7" and not to "lab", so one ink can hold several tone aims beside its own
    // target.
    const auto lab = Lab(name, inkId);
    if (!lab) return;
    for (TJson* ink : Inks(inkId)) {
      if (!(*ink)["lab_g7"].is_object()) (*ink)["lab_g7"] = TJson::object();
      (*ink)["lab_g7"][tone] = {{"L", (*lab)[0]}, {"a", (*lab)[1]}, {"b", (*lab)[2]}};
    }
  }

  void ColourTolerance(const std::string& name, const std::string& inkId) {
    const pugi::xml_node set = ToleranceSet(name);
    if (!set) return;
    const double dE = Number(xmlpaths::First(set, {"et:ToleranceSet", "et:CIELabTolerances", "et:dE2000Tol", "et:dE"}));
    for (TJson* ink : Inks(inkId)) ToleranceRule(*ink, "delta_e", dE);
  }

  // The custom tolerance on each field; then each "<field>_max" takes a copy.
  void CustomTolerance(const std::string& name, const std::string& inkId, const std::vector<const char*>& fields) {
    const pugi::xml_node set = ToleranceSet(name);
    if (!set) return;
    const double max = Number(xmlpaths::First(set, {"et:ToleranceSet", "et:CustomTolerances", "et:Tol", "et:max"}));
    // The rules run first and the copies after them, so each "_max" field receives the tolerance
    // with element 1 already raised.
    for (TJson* ink : Inks(inkId)) {
      for (const char* field : fields) ToleranceRule(*ink, field, max);
      // The temporary string lives until the end of the full expression, so the pointer from
      // c_str() is valid during the call.
      for (const char* field : fields) CopyTolerance(*ink, (std::string(field) + "_max").c_str(), *ink, field);
    }
  }

  std::vector<std::string> skipped;

 private:
  std::vector<TJson*> Inks(const std::string& inkId) const {
    const auto found = inks_.find(inkId);
    // An id without documents gives an empty list, and the loops of the callers then do nothing.
    return found == inks_.end() ? std::vector<TJson*>() : found->second;
  }

  pugi::xml_node ToleranceSet(const std::string& name) const {
    return xmlpaths::FirstWith(document_, kToleranceSets, "Name", name);
  }

  // [L, a, b] of the object when it exists and the ink id has an ink target;
  // an object whose values are no numbers is skipped.
  std::optional<TJson> Lab(const std::string& name, const std::string& inkId) {
    const pugi::xml_node object = xmlpaths::FirstWith(document_, kObjects, "Name", name);
    // Neither case is reported as skipped; that is kept for objects that are present and have an
    // ink to go to.
    if (!object || Inks(inkId).empty()) return std::nullopt;
    const pugi::xml_node lab = xmlpaths::First(object, {"cc:ColorValues", "cc:ColorCIELab"});
    const auto L = StrictNumber(lab.child("cc:L"));
    const auto a = StrictNumber(lab.child("cc:A"));
    const auto b = StrictNumber(lab.child("cc:B"));
    // Tests whether the values are there, not their size: an a or b of 0 is a valid aim. One
    // unusable value is enough to leave out the whole object.
    if (!L || !a || !b) {
      skipped.push_back(name);
      return std::nullopt;
    }
    return TJson::array({*L, *a, *b});
  }

  pugi::xml_node document_;
  const TInkTargets& inks_;
};

}  // namespace

bool IsJobTemplate(const pugi::xml_node& document) {
  const pugi::xml_node tag = xmlpaths::FirstWith(document, {"cc:CxF", "cc:FileInformation", "cc:Tag"}, "Name", "FileType");
  // pugixml answers a missing tag or attribute with an empty value, so such a document gives
  // false.
  return std::string(tag.attribute("Value").value()) == "Job Template";
}

std::vector<std::string> Apply(const pugi::xml_node& document, const TInkTargets& inks) {
  TTemplate cxf(document, inks);
  cxf.LabAim("Substrate", "paper");
  cxf.ColourTolerance("Substrate", "paper");
  const std::pair<const char*, const char*> process[] = {
      {"Cyan", "cyan"}, {"Magenta", "magenta"}, {"Yellow", "yellow"}, {"Black", "black"}};
  for (const auto& [name, inkId] : process) cxf.LabAim(name, inkId);
  for (const auto& [name, inkId] : process) cxf.ColourTolerance(name, inkId);
  cxf.CustomTolerance("Black_25%", "black", {"wdl"});
  const std::pair<const char*, const char*> overprints[] = {{"Red", "my"}, {"Green", "cy"}, {"Blue", "cm"}};
  for (const auto& [name, inkId] : overprints) cxf.LabAim(name, inkId);
  for (const auto& [name, inkId] : overprints) cxf.ColourTolerance(name, inkId);
  cxf.G7Aim("Black_25%", "black", "HC");
  cxf.G7Aim("Black_50%", "black", "HR");
  cxf.G7Aim("Black_75%", "black", "SC");
  const std::pair<const char*, const char*> greys[] = {
      {"Gray Balance HC", "cmy2"}, {"Gray Balance HR", "cmy3"}, {"Gray Balance SC", "cmy4"}};
  for (const auto& [name, inkId] : greys) cxf.LabAim(name, inkId);
  for (const auto& [name, inkId] : greys) cxf.CustomTolerance(name, inkId, {"wdl", "wdch"});

  // Derived values.
  const auto of = [&inks](const char* inkId) {
    const auto found = inks.find(inkId);
    return found == inks.end() ? std::vector<TJson*>() : found->second;
  };
  const std::vector<TJson*> cmy4 = of("cmy4");
  // The steps above write nothing to "cmy"; it takes its tolerances from the first "cmy4"
  // document. This must therefore follow the grey tolerances, or it would copy the values from
  // before the template.
  if (!cmy4.empty()) {
    for (TJson* ink : of("cmy")) {
      for (const char* field : {"wdl", "wdl_max", "wdch", "wdch_max"}) CopyTolerance(*ink, field, *cmy4.front(), field);
    }
  }
  for (const char* inkId : {"black", "cmy2", "cmy3", "cmy4", "paper"}) {
    // Uses the L that the document holds now: the template's aim, or the earlier one when the
    // template brought none.
    for (TJson* ink : of(inkId)) (*ink)["ndpc_100"] = LStarToVisualDensity(LabL(*ink));
  }
  for (TJson* ink : of("black")) {
    // A copy, because adding "ndpc_tones" to the ink below may move its other members while the
    // tones are still being read.
    const TJson g7 = ink->value("lab_g7", TJson::object());
    for (const char* tone : {"HC", "HR", "SC"}) {
      const TJson lab = g7.is_object() ? g7.value(tone, TJson::object()) : TJson::object();
      // Each of the three tones gets a value; one without a numeric L is computed from 0.
      const double L = lab.is_object() ? NumberIn(lab.value("L", TJson(0))) : 0;
      if (!(*ink)["ndpc_tones"].is_object()) (*ink)["ndpc_tones"] = TJson::object();
      (*ink)["ndpc_tones"][tone] = LStarToVisualDensity(L);
    }
  }
  return cxf.skipped;
}

}  // namespace vel::jobtemplate
