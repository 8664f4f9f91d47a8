#pragma once
// The named parameters of one task, set by its owner before the task starts
// and read by the task body. Names compare exactly.
#include <map>
#include <string>

#include "tasks/TaskValue.h"

namespace vel {

class TTaskParameters {
 public:
  void Set(const std::string& name, TTaskValue value) { FItems[name] = std::move(value); }
  bool Exists(const std::string& name) const { return FItems.count(name) != 0; }
  // The value of that name; an empty value when there is none.
  const TTaskValue& operator[](const std::string& name) const;

 private:
  std::map<std::string, TTaskValue> FItems;
};

}  // namespace vel
