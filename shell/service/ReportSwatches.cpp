/*
 * Computes two figures for the report page without keeping any state: display colours around a Lab
 * value, and averages read from a measured sheet. GetDotgainAverages fetches the rows and leaves
 * their regrouping to DotgainAverages, which needs no database.
 */
#include "shell/service/ReportSwatches.h"

#include <fmt/format.h>

#include <cstdint>

#include "colour/Colors.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel {

TJson GetLabSpaceRGB(double L, double a, double b, int scale) {
  // Halves go to the even neighbour: scale 5 gives 2.5 and so 2, scale 7 gives 3.5 and so 4.
  const double s = RoundHalfEven(scale / 2.0);
  const TLAB swatches[] = {{L, a - s, b + s}, {L, a, b}, {L, a + s, b - s}, {L, a - s, b - s}, {L, a + s, b + s}};
  TJson result = TJson::array();
  for (const TLAB& lab : swatches) {
    const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ(lab));
    result.push_back(fmt::format("{},{},{}", rgb.R, rgb.G, rgb.B));
  }
  return result;
}

namespace {

// A key member as integer text.
std::string IntegerText(const TJson& value) {
  // The cast cuts decimals off, so 50, 50.7 and the text "50" all give the member name "50".
  if (value.is_number()) return std::to_string(static_cast<std::int64_t>(value.get<double>()));
  if (value.is_string()) return std::to_string(static_cast<std::int64_t>(TStr(value.get<std::string>()).ToDoubleSafe(0)));
  throw EGeneralError("Tone value row key is no number: " + WriteJson(value));
}

}  // namespace

TJson DotgainAverages(const TJson& rows) {
  TJson result = TJson::object();
  if (!rows.is_array()) return result;
  for (const TJson& row : rows) {
    const TJson key = row.value("key", TJson());
    if (!key.is_array() || key.size() < 3) throw EGeneralError("Tone value row without unit and tone: " + WriteJson(row));
    const std::string unit = IntegerText(key[1]);
    const std::string point = IntegerText(key[2]);
    const TJson avg = row.value("avg", TJson());
    // The key [x, 3, 50] with average 14.236 ends as {"3": {"dotgain": {"50": 14.24}}}. Indexing
    // creates the unit on its first row.
    TJson& dotgain = result[unit]["dotgain"];
    if (!dotgain.is_object()) dotgain = TJson::object();
    // An average that is no number, such as null, is kept as it is.
    dotgain[point] = avg.is_number() ? TJson(RoundHalfEven(avg.get<double>(), 2)) : avg;
  }
  return result;
}

TJson GetDotgainAverages(ICouchDB& couch, const std::string& jobDB, int number) {
  couch.StartQuery();
  couch.AddQueryParam("dotgain", "1");
  const TJson answer = couch.GetShow(jobDB, "job", "measurement_data", "measurement_" + std::to_string(number));
  return DotgainAverages(answer.value("rows", TJson::array()));
}

}  // namespace vel
