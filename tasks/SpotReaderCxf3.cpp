// Spot colours of a CxF3 file: the objects of its object collections with
// their reflectance spectra and CIELAB values.
#include <string>

#include <pugixml.hpp>

#include "common/Rounding.h"
#include "common/Str.h"
#include "tasks/SpotColourReaders.h"
#include "tasks/XmlPaths.h"

namespace vel::spotreaders {

namespace {

std::string TextOr(const pugi::xml_node& node, const std::string& fallback) {
  const std::string text = node.text().get();
  return text.empty() ? fallback : text;
}

double Number(const pugi::xml_node& node) { return RoundHalfEven(TStr(node.text().get()).ToDoubleSafe(0), 2); }

TLAB LabOf(const pugi::xml_node& lab, const std::string& prefix) {
  return TLAB{Number(lab.child((prefix + "L").c_str())), Number(lab.child((prefix + "A").c_str())),
              Number(lab.child((prefix + "B").c_str()))};
}

}  // namespace

TCxfKind DetectCxfKind(const pugi::xml_node& documentElement) {
  // Each test on its own; a later match replaces an earlier one.
  TCxfKind kind = TCxfKind::Unknown;
  if (std::string(documentElement.attribute("xmlns:cc").value()) == kCxf3Namespace) kind = TCxfKind::Cxf3Prefixed;
  if (std::string(documentElement.attribute("xmlns").value()) == kCxf3Namespace) kind = TCxfKind::Cxf3Default;
  if (std::string(documentElement.attribute("xmlns:CxF").value()) == kCxf2Namespace) kind = TCxfKind::Cxf2;
  return kind;
}

TSpotFile ReadCxf3(const pugi::xml_node& document, const std::string& prefix) {
  const std::string p = prefix;
  // Where a CxF3 file keeps its measuring conditions (one element per set of
  // conditions, named by its "Id").
  const std::vector<std::string> conditionsPath = {p + "CxF", p + "Resources", p + "ColorSpecificationCollection",
                                                   p + "ColorSpecification"};
  TSpotFile file;
  const pugi::xml_node tristimulus =
      xmlpaths::First(document, {p + "CxF", p + "Resources", p + "ColorSpecificationCollection",
                                 p + "ColorSpecification", p + "TristimulusSpec"});
  file.instrument.illuminant = TextOr(tristimulus.child((p + "Illuminant").c_str()), "D50");
  file.instrument.observer = TextOr(tristimulus.child((p + "Observer").c_str()), "2_Degree");

  for (const pugi::xml_node& resources : xmlpaths::Descendants(document, p + "Resources")) {
    for (const pugi::xml_node& object : xmlpaths::All(resources, {p + "ObjectCollection", p + "Object"})) {
      TSpotColour colour;
      colour.name = object.attribute("Name").value();
      if (colour.name == "Default") continue;

      const pugi::xml_node values = object.child((p + "ColorValues").c_str());
      const pugi::xml_node spectrum = values.child((p + "ReflectanceSpectrum").c_str());
      // The wavelength range comes from the measuring conditions the
      // spectrum names (the first ones when it names none).
      pugi::xml_node conditions =
          xmlpaths::FirstWith(document, conditionsPath, "Id", spectrum.attribute("ColorSpecification").value());
      if (!conditions) conditions = xmlpaths::First(document, conditionsPath);
      const pugi::xml_node range = xmlpaths::First(conditions, {p + "MeasurementSpec", p + "WavelengthRange"});
      const int startWl = spectrum.attribute("StartWL").as_int(range.attribute("StartWL").as_int(400));
      const int step = range.attribute("Increment").as_int(10);
      if (spectrum) colour.spectrum = SpectrumOf(spectrum.text().get(), startWl, step, colour.name);

      const pugi::xml_node lab = values.child((p + "ColorCIELab").c_str());
      if (lab) {
        if (lab.child("L")) colour.lab = LabOf(lab, "");
        if (lab.child((p + "L").c_str())) colour.lab = LabOf(lab, p);
      }
      file.colours.push_back(std::move(colour));
    }
  }
  return file;
}

}  // namespace vel::spotreaders
