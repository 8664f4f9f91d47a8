#pragma once
// What the raw scan readers share: the instrument's measurement conditions
// for the colour library, the raw record's head, the limits, and the final
// check that every value of a raw measurement is a finite number.
#include <cstddef>
#include <string>

#include "colour/InstrumentConditions.h"
#include "documents/Instrument.h"
#include "documents/MeasurementRaw.h"

namespace vel::rawscan {

TInstrumentConditions ConditionsOf(const TInstrument& instrument);

// A comma-separated text or a JSON array of numbers; empty when it is neither.
std::vector<double> NumbersOf(const ordered_json& value);

// "raw_" + number, the side, the current local time and the measuring
// conditions and name of the instrument.
TMeasurementRaw NewRawRecord(int number, const std::string& side, const TInstrument& instrument);

// Throws EGeneralError (`what` names the file kind) for a text above the
// file size limit.
void CheckFileSize(std::size_t size, const char* what);
// Throws EGeneralError when `count` patches exceed the patch limit.
void CheckPatchCount(std::size_t count, const char* what);
// Throws EGeneralError naming the patch and the value that is not finite.
void CheckFinite(const TMeasurementRaw& measurement, const char* what);

}  // namespace vel::rawscan
