#pragma once
// The command families: each family file binds its handlers to rows of the
// native table by name. The table starts with every row of a family on
// cmd::NotBuilt and takes the handlers of these bindings; a binding whose
// name is no row of the table is a programming error found at start-up.
#include <span>
#include <string_view>

#include "shell/commands/NativeTable.h"

namespace vel {

struct TNativeBinding {
  std::string_view name;
  TNativeHandler handler;
};

namespace cmd {

// Jobs list, current job loading, its views and report getters.
std::span<const TNativeBinding> JobBindings();
// Object families, reference documents, small checks and the data upgrade.
std::span<const TNativeBinding> ObjectBindings();
// Target sets: the controller's reads, imports, exports and reloads.
std::span<const TNativeBinding> TargetsetBindings();
// The hot folder.
std::span<const TNativeBinding> IntakeBindings();
// Report printing.
std::span<const TNativeBinding> PrintBindings();
// CTP export and its schedule.
std::span<const TNativeBinding> CtpBindings();
// Spot colours.
std::span<const TNativeBinding> SpotBindings();
// Scoring sheets.
std::span<const TNativeBinding> ScoringBindings();
// Configuration and settings.
std::span<const TNativeBinding> ConfigBindings();
// Presses, auto-match and aliases.
std::span<const TNativeBinding> PressBindings();
// Job archives and deletion.
std::span<const TNativeBinding> JobArchiveBindings();
// The window and the desktop.
std::span<const TNativeBinding> DesktopBindings();

}  // namespace cmd

}  // namespace vel
