// The library's three exported functions. All state is process-wide and
// unguarded: the host calls one function at a time. Nothing is thrown to the
// host; every failure becomes a result code with its text.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "convert/Conversion.h"
#include "convert/ScanXmlToSheet.h"
#include "convert/SheetToJmf.h"
#include "convert/Text.h"
#include "convert/qdconvert.h"

namespace {

using vel::qdc::ConversionOutcome;

struct LibraryState {
  int32_t resultCode = ConversionOk;
  std::string lastError;
  ConversionCallback callback = nullptr;
  std::string device;      // upper-cased device of the last conversion
  std::string output;      // handed to the callback; valid until the next conversion
  std::string errorCopy;   // returned by QDC_GetLastError; valid until its next call
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

void Notify(ConversionCallback callback, int32_t type, const char* text, const char* device) {
  if (!callback) return;  // nothing registered: the result stays readable via QDC_GetLastError
  try {
    callback(type, text, device);
  } catch (...) {
    // A C++ host's exception must not unwind through the library.
  }
}

ConversionOutcome Convert(int32_t type, std::string_view input, std::string_view option) {
  LibraryState& s = State();
  if (type != ScanXmlToSheetText && type != SheetTextToJmf)
    return {std::string(), UnknownConversionType, vel::qdc::kTextNoConversionType};
  if (input.size() > vel::qdc::kMaxInputSize) return {std::string(), ConversionTooLarge, vel::qdc::kTextInputTooLarge};
  if (type == ScanXmlToSheetText) return vel::qdc::ConvertScanXmlToSheetText(input, s.device);
  return vel::qdc::ConvertSheetTextToJmf(input, option);
}

}  // namespace

extern "C" {

QDC_API unsigned char QDC_Init(ConversionCallback callback) {
  LibraryState& s = State();
  s.resultCode = ConversionOk;
  s.lastError.clear();
  s.callback = callback;
  return 1;
}

QDC_API const char* QDC_GetLastError(void) {
  LibraryState& s = State();
  if (s.resultCode == ConversionOk) return nullptr;
  try {
    s.errorCopy = s.lastError;
  } catch (...) {
    return vel::qdc::kTextConversionFailed;  // a text of the library itself
  }
  return s.errorCopy.c_str();
}

QDC_API void QDC_Convert(int32_t type, const char* input, const char* device, const char* option) {
  LibraryState& s = State();
  const char* hostDevice = device ? device : "";
  try {
    s.output.clear();
    s.device = vel::qdc::ToUpper(hostDevice);
    ConversionOutcome outcome = Convert(type, input ? input : "", option ? option : "");
    s.resultCode = outcome.code;
    s.lastError = std::move(outcome.lastError);
    s.output = std::move(outcome.output);
  } catch (...) {
    // Out of memory or an internal fault: no output, the failure as text.
    s.output.clear();
    s.output.shrink_to_fit();
    s.resultCode = ConversionFailed;
    s.lastError.clear();
    try {
      s.lastError = vel::qdc::kTextConversionFailed;
    } catch (...) {
    }
  }
  if (s.resultCode == XmlNotLoaded) Notify(s.callback, XmlNotLoaded, vel::qdc::kTextXmlNotLoaded, s.device.c_str());
  Notify(s.callback, type, s.output.c_str(), hostDevice);
}

}  // extern "C"
