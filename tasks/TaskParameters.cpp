/*
 * Looks names up without inserting them; unknown ones yield one static empty value.
 */
#include "tasks/TaskParameters.h"

namespace vel {

const TTaskValue& TTaskParameters::operator[](const std::string& name) const {
  static const TTaskValue empty;
  auto found = FItems.find(name);
  return found == FItems.end() ? empty : found->second;
}

}  // namespace vel
