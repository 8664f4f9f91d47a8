// The spectrum text of a CxF colour brought to the 10 nm grid from 400 nm.
#include <string>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "common/Str.h"
#include "tasks/SpotColourReaders.h"

namespace vel::spotreaders {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The values separated by single blanks: files wrap long spectra over lines
// and indent them, and a line break or a run of blanks separates two values
// as one blank does.
std::string SingleBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (const char c : text) {
    if (IsSpace(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace

TRemission SpectrumOf(const std::string& spectrumText, int startWl, int step, const std::string& colourName) {
  const std::string text = SingleBlanks(spectrumText);
  // Values read at the wrong wavelengths would give wrong aims without any
  // sign, so a spectrum that does not meet 400 nm on the grid is refused.
  const bool reachesGrid = startWl <= 400 && (400 - startWl) % 5 == 0;
  if ((step != 10 && step != 5) || !reachesGrid || (step == 10 && (400 - startWl) % 10 != 0)) {
    throw EGeneralError(fmt::format(
        "The spectrum of colour \"{}\" starts at {} nm in {} nm steps; spectra in 10 nm or 5 nm steps that "
        "meet 400 nm can be read",
        colourName, startWl, step));
  }
  if (step == 10) return TColors::MapRemissionToArray(text, ' ', startWl, false);

  // 5 nm: keep the values at whole tens of nanometres.
  std::string list = text;
  if (!list.empty() && list.front() == '[') list = list.size() >= 2 ? list.substr(1, list.size() - 2) : std::string();
  std::string kept;
  int wavelength = startWl;
  int firstKept = -1;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(' ', begin);
    if (end == std::string::npos) end = list.size();
    if (wavelength % 10 == 0) {
      if (firstKept < 0) {
        firstKept = wavelength;
      } else {
        kept += ' ';
      }
      kept += list.substr(begin, end - begin);
    }
    wavelength += 5;
    begin = end + 1;
  }
  if (firstKept < 0) return {};
  return TColors::MapRemissionToArray(kept, ' ', firstKept, false);
}

}  // namespace vel::spotreaders
