#pragma once
// SVF sheet text to a JMF message.
#include <string>
#include <string_view>

#include "convert/Conversion.h"
#include "convert/SheetText.h"

namespace vel::qdc {

// Fills the JMF template from a parsed sheet. keepDuds writes dud rows of
// three-colour overprints too.
std::string BuildJmfBody(SheetRecord& sheet, ColumnIndexes& columns, bool keepDuds);

// option "1" keeps dud three-colour overprint rows.
ConversionOutcome ConvertSheetTextToJmf(std::string_view input, std::string_view option);

}  // namespace vel::qdc
