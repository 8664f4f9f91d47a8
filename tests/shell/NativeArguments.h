#pragma once
// The arguments a page passed to a native function, read by the row's
// argument kinds, for scripted natives that record their calls.
#include <cstddef>
#include <string_view>

#include "common/Json.h"
#include "shell/commands/NativeCall.h"
#include "shell/commands/NativeTable.h"

namespace vel::test {

inline TJson ArgumentsOf(TNativeCall& call) {
  TJson args = TJson::array();
  const std::string_view kinds = call.Row().args;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    switch (kinds[i]) {
      case 'i': args.push_back(call.Integer(i)); break;
      case 'b': args.push_back(call.Boolean(i)); break;
      case 'd': args.push_back(call.Real(i)); break;
      default: args.push_back(call.Text(i)); break;
    }
  }
  return args;
}

}  // namespace vel::test
