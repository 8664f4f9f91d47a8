// Scoring sheets: the native functions of this family.
#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"

namespace vel::cmd {

std::span<const TNativeBinding> ScoringBindings() {
  // static const TNativeBinding kBindings[] = {{"Name", Handler}, ...}; return kBindings;
  return {};
}

}  // namespace vel::cmd
