// Spot colours of a file of CxF version 2: the named colours of the palette's
// colour sets with their reflectance points and CIELAB values.
#include <string>

#include <pugixml.hpp>

#include "common/Rounding.h"
#include "common/Str.h"
#include "tasks/SpotColourReaders.h"
#include "tasks/XmlPaths.h"

namespace vel::spotreaders {

namespace {

// The text without the first occurrence of `part`.
std::string WithoutFirst(std::string text, const std::string& part) {
  const auto at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

std::string TextOr(const pugi::xml_node& node, const std::string& fallback) {
  const std::string text = node.text().get();
  return text.empty() ? fallback : text;
}

double Number(const pugi::xml_node& node) { return RoundHalfEven(TStr(node.text().get()).ToDoubleSafe(0), 2); }

}  // namespace

TSpotFile ReadCxf2(const pugi::xml_node& document) {
  // The element names are the CxF version 2 file format's own.
  const std::vector<std::string> tristimulus = {"CxF:CxF", "CxF:Palette", "CxF:ColorSet",
                                                "CxF:CollectionColorSpaceSpecification",
                                                "CxF:ColorSpaceSpecificationSpectrumTristimulus"};
  TSpotFile file;
  std::vector<std::string> path = tristimulus;
  path.insert(path.end(), {"CxF:IlluminationOptions", "CxF:Illuminant"});
  file.instrument.illuminant =
      WithoutFirst(TextOr(xmlpaths::First(document, path), "Illuminant_D50"), "Illuminant_");
  path = tristimulus;
  path.push_back("CxF:FieldOfView");
  file.instrument.observer =
      WithoutFirst(TextOr(xmlpaths::First(document, path), "FieldOfView_2_Degree"), "FieldOfView_");

  for (const pugi::xml_node& color : xmlpaths::All(document, {"CxF:CxF", "CxF:Palette", "CxF:ColorSet", "CxF:Color"})) {
    TSpotColour colour;
    colour.name = color.attribute("ColorName").value();
    if (colour.name.empty()) continue;

    const std::vector<pugi::xml_node> points = xmlpaths::All(color, {"CxF:ColorSpaceSpectral", "CxF:ReflectancePoint"});
    if (!points.empty()) {
      std::string text;
      for (const pugi::xml_node& point : points) {
        if (!text.empty()) text += ' ';
        const std::string value = point.text().get();
        text += value.empty() ? "0" : value;
      }
      const int startWl = points.front().attribute("Wavelength").as_int(380);
      // The step is read from the wavelengths of the first two points.
      const int step = points.size() > 1 && points[0].attribute("Wavelength") && points[1].attribute("Wavelength")
                           ? points[1].attribute("Wavelength").as_int() - startWl
                           : 10;
      colour.spectrum = SpectrumOf(text, startWl, step, colour.name);
    }

    const pugi::xml_node lab = color.child("CxF:ColorSpaceCIELab");
    if (lab) {
      colour.lab = TLAB{Number(lab.child("CxF:L")), Number(lab.child("CxF:A")), Number(lab.child("CxF:B"))};
    }
    file.colours.push_back(std::move(colour));
  }
  return file;
}

}  // namespace vel::spotreaders
