#pragma once
// The Screen list of one JMF patch field: a tint per separation of the job in
// the order C M Y K, then one place per ink of the sheet.
#include <string>
#include <string_view>
#include <vector>

#include "convert/SheetText.h"

namespace vel::qdc {

// Appends the list to out.
void AppendPatchSeparation(std::string& out, std::string_view typeCode, std::string_view typeCell,
                           std::string_view printingUnitCell, const std::vector<InkEntry>& inks);
std::string DescribePatchSeparation(std::string_view typeCode, std::string_view typeCell,
                                    std::string_view printingUnitCell, const std::vector<InkEntry>& inks);

}  // namespace vel::qdc
