// Jobs list, current job loading, its views and report getters: the native functions of this family.
#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"

namespace vel::cmd {

std::span<const TNativeBinding> JobBindings() {
  // static const TNativeBinding kBindings[] = {{"Name", Handler}, ...}; return kBindings;
  return {};
}

}  // namespace vel::cmd
