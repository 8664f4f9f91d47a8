#include <gtest/gtest.h>

#include "documents/JsonWriter.h"
#include "documents/MeasurementProcessed.h"

using namespace vel;

TEST(Smoke, Writes) {
  TMeasurementProcessed m;
  m.Patches.resize(1);
  std::cout << WriteJson(m) << "\n";
}
