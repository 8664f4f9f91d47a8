#pragma once
// What a CxF3 job template writes over the ink targets of a target set: the
// CIELAB aims of its colour objects, the tolerances of its tolerance sets
// and the values derived from them.
#include <map>
#include <string>
#include <vector>

#include "common/Json.h"

namespace pugi {
class xml_node;
}

namespace vel::jobtemplate {

// Ink id -> the ink-target documents of that id (one stand-alone document
// and/or the one held in the target set's "inks").
using TInkTargets = std::map<std::string, std::vector<TJson*>>;

// True when the file information tags the document as a job template.
bool IsJobTemplate(const pugi::xml_node& document);

// Applies the template to the ink targets in place and computes the derived
// values. The names of the objects left out because their L, a or b is no
// number.
std::vector<std::string> Apply(const pugi::xml_node& document, const TInkTargets& inks);

}  // namespace vel::jobtemplate
