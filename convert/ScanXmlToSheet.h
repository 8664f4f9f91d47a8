#pragma once
// Scanner XML (root element ZQ_Scan) to SVF sheet text.
#include <string>
#include <string_view>

#include "convert/Conversion.h"

namespace vel::qdc {

// device is the upper-cased device name: "SAKURAI" writes the reduced sheet
// (no Channel column, no spectral columns, "--" in every value cell of a row
// that is not a solid).
ConversionOutcome ConvertScanXmlToSheetText(std::string_view input, const std::string& device);

}  // namespace vel::qdc
