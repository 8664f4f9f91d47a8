#pragma once
// Sets the process locale for the length of a scope (tests of locale-dependent
// formatting and parsing) and restores the previous one afterwards.
#include <string>

namespace vel::test {

class LocaleGuard {
 public:
  // category as for setlocale (LC_ALL, LC_NUMERIC, ...). Available() tells
  // whether the machine has that locale.
  LocaleGuard(int category, const char* name);
  ~LocaleGuard();
  bool Available() const { return ok_; }

 private:
  int category_;
  std::string previous_;
  bool ok_ = false;
};

}  // namespace vel::test
