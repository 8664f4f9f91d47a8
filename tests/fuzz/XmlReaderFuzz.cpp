// Any bytes through the conversion library's XML reader and the scanner XML
// conversion: no crash, no undefined behaviour, bounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/ScanXmlToSheet.h"
#include "convert/XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vel::qdc::XmlParseInfo info;
  vel::qdc::XmlNode root;
  if (root.Load(text, 0, info)) {
    (void)root.FindElement("Patch");
    (void)root.FindElementByAttribute("Unit", "id", std::nullopt, 1);
    (void)root.GetText();
  }
  (void)vel::qdc::ConvertScanXmlToSheetText(text, "X");
  (void)vel::qdc::ConvertScanXmlToSheetText(text, "SAKURAI");
  return 0;
}
