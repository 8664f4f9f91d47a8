// Any bytes as a CxF3 job template written over a target set's ink targets:
// the objects left out are named, nothing crashes.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>

#include "common/Json.h"
#include "common/Str.h"
#include "tasks/JobTemplateMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document xml;
  if (!xml.load_buffer(data, size)) return 0;
  vel::TJson cyan = {{"_id", "ts_Cyan"}, {"color_id", "Cyan"}, {"lab", {{"target", {55, -37, -50}}}}};
  vel::TJson black = {{"_id", "ts_Black"}, {"color_id", "Black"}, {"lab", {{"target", {16, 0, 0}}}}};
  const vel::jobtemplate::TInkTargets inks = {{"Cyan", {&cyan}}, {"Black", {&black}}};
  try {
    if (vel::jobtemplate::IsJobTemplate(xml)) (void)vel::jobtemplate::Apply(xml, inks);
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
