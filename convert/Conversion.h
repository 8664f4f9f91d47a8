#pragma once
// What one conversion gives back to the library's exported functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/qdconvert.h"

namespace vel::qdc {

struct ConversionOutcome {
  std::string output;
  int32_t code = ConversionOk;
  std::string lastError;
};

// Documents beyond these sizes are refused (ConversionTooLarge): far above
// any real sheet, low enough that no input can exhaust the memory.
constexpr std::size_t kMaxInputSize = 8 * 1024 * 1024;
constexpr std::size_t kMaxOutputSize = 16 * 1024 * 1024;

inline constexpr const char* kTextNoConversionType = "no eligible convertion type";
inline constexpr const char* kTextXmlNotLoaded = "no eligible xml";
inline constexpr const char* kTextInputTooLarge = "input too large";
inline constexpr const char* kTextOutputTooLarge = "output too large";
inline constexpr const char* kTextConversionFailed = "conversion failed";

}  // namespace vel::qdc
