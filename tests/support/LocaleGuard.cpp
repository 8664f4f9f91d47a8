/*
 * Copies the category's current locale name before switching, because a later setlocale call may
 * overwrite the returned string, and reinstates it on destruction.
 */
#include "tests/support/LocaleGuard.h"

#include <clocale>

namespace vel::test {

LocaleGuard::LocaleGuard(int category, const char* name) : category_(category) {
  const char* prev = std::setlocale(category, nullptr);
  previous_ = prev ? prev : "C";
  ok_ = std::setlocale(category, name) != nullptr;
}

LocaleGuard::~LocaleGuard() { std::setlocale(category_, previous_.c_str()); }

}  // namespace vel::test
