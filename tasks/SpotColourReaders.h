#pragma once
// Readers of the colour files a spot target set is filled from: CxF3 (with
// the core namespace under the prefix "cc:" or as default namespace), CxF
// version 2 and the ".ink" text format. Each gives the colours by name with
// their reflectance spectrum (400..700 nm in 10 nm steps) and, when the file
// carries one, the CIELAB value it names.
#include <string>
#include <string_view>
#include <vector>

#include "colour/ColorTypes.h"
#include "colour/InstrumentConditions.h"

namespace pugi {
class xml_node;
}

namespace vel::spotreaders {

inline constexpr const char* kCxf3Namespace = "http://colorexchangeformat.com/CxF3-core";
inline constexpr const char* kCxf2Namespace = "http://colorexchangeformat.com/CxF2";

struct TSpotColour {
  std::string name;
  TRemission spectrum;
  TLAB lab;  // L 0: the file gives none, the aim comes from the spectrum
};

// The colours of a file with the illuminant and observer the file measured
// them under (D50 and 2 degrees when it names none).
struct TSpotFile {
  TInstrumentConditions instrument;
  std::vector<TSpotColour> colours;
};

// The formats told apart by the namespaces declared on the document element.
enum class TCxfKind { Unknown, Cxf3Prefixed, Cxf3Default, Cxf2 };
TCxfKind DetectCxfKind(const pugi::xml_node& documentElement);

// CxF3: every object of the object collections but the one named "Default";
// prefix is "cc:" or "". Throws EGeneralError naming the colour for an
// object without a spectrum or with a wavelength step other than 10 or 5 nm.
TSpotFile ReadCxf3(const pugi::xml_node& document, const std::string& prefix);

// CxF version 2: every colour of the palette's colour sets that has a name;
// the same failures as ReadCxf3.
TSpotFile ReadCxf2(const pugi::xml_node& document);

// The ".ink" text: "Identifier:: <name>" starts a colour, each
// "ColorimetricRemissionValues entry:: <value>" adds a reflectance (from
// 400 nm on, 10 nm apart), the line "End of ink::" ends it. The CIELAB
// values always come from the spectra.
std::vector<TSpotColour> ReadInkText(std::string_view text);

// The reflectances of a spectrum text as the CxF readers take them: values
// split at blanks and line breaks (a run of them is one separator), starting
// at startWl nm, `step` nm apart. 5 nm
// spectra keep the values on the 10 nm grid; then values below 400 nm are
// dropped and at most 31 kept. Throws EGeneralError naming the colour for any
// other step.
TRemission SpectrumOf(const std::string& text, int startWl, int step, const std::string& colourName);

}  // namespace vel::spotreaders
