/*
 * Finds the row for a name, runs its handler and turns the return or exception into the call's
 * answer; an unknown name gets {} directly, with no error raised.
 */
#include "shell/commands/NativeDispatch.h"

#include <exception>

namespace vel {

void DispatchNative(std::span<const TNativeRow> table, std::string_view name, const TJson& arguments,
                    TNativeServices& services, TNativeAnswer::TDeliver deliver) {
  const TNativeRow* row = FindNativeRow(table, name);
  if (!row || !row->handler) {
    if (deliver) deliver("{}");
    return;
  }
  TNativeAnswer answer(*row, services, std::move(deliver));
  try {
    TNativeCall call(*row, arguments, services, answer);
    TNativeResult result = row->handler(call);
    // A deferred call answers later through its own copy.
    if (!call.Deferred()) answer.Value(result);
  } catch (const std::exception& e) {
    answer.Fail(e.what());
  } catch (...) {
    answer.Fail("an exception that is no std::exception");
  }
}

}  // namespace vel
