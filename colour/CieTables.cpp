/*
 * Parses three embedded CSV tables into fixed arrays and multiplies each illuminant by both
 * observers ahead of time, so that callers only index into finished sums. The first call of an
 * accessor runs Load through Tables(), and later calls read the same constant data. A missing
 * resource, column, number or white point throws out of that first call; the tables then stay
 * unbuilt and the next call loads again. The accessors do not check their indexes, so callers must
 * keep illuminant below kIlluminantCount and sample indexes below kSamples.
 */
#include "colour/CieTables.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/EmbeddedResources.h"
#include "common/Str.h"

namespace vel::cie {
namespace {

// The order must follow TIlluminant, because one index selects both the name looked up in the CSV
// files and the row of the tables.
constexpr std::array<std::string_view, kIlluminantCount> kIlluminantNames = {"A",   "D65", "C",  "D50", "D55",
                                                                            "D75", "F2",  "F7", "F11"};

struct TCsv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  // Columns are found by exact header text, so their order in the CSV files is free.
  int Column(std::string_view name) const {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return static_cast<int>(i);
    throw EGeneralError(fmt::format("CIE table: missing column {}", name));
  }
  // A row with too few cells throws from at(); the row index itself is not checked.
  double Number(size_t row, int column) const {
    double v;
    if (!ParseDotNumber(rows[row].at(column), v))
      throw EGeneralError(fmt::format("CIE table: bad number \"{}\"", rows[row].at(column)));
    return v;
  }
};

// Splits at every comma without any quoting rule. Empty cells are kept, so "a,,b" gives three
// cells and a trailing comma adds an empty last one.
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    cells.emplace_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return cells;
}

TCsv ReadCsv(std::string_view name) {
  auto data = FindEmbeddedResource(name);
  if (!data) throw EGeneralError(fmt::format("CIE table {} is not embedded", name));
  TCsv csv;
  size_t start = 0;
  while (start < data->size()) {
    size_t end = data->find('\n', start);
    // The last line may lack a newline; it then ends with the data.
    if (end == std::string_view::npos) end = data->size();
    std::string_view line = data->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      // The first line that is not empty becomes the header, and blank lines never count as rows.
      if (csv.header.empty()) csv.header = SplitCsvLine(line);
      else csv.rows.push_back(SplitCsvLine(line));
    }
    start = end + 1;
  }
  return csv;
}

struct TTables {
  double illuminant[kIlluminantCount][kSamples];
  double observer[2][3][kSamples];  // block 0: 10 degree, block 1: 2 degree
  TWeightedObserver weighted[kIlluminantCount][2];
  TXYZ white[kIlluminantCount][2];
};

// This numbering must agree with the rows of kCmfColumns, as the observer, weighted and white
// arrays share it.
int Block(int angle) { return angle == 2 ? 1 : 0; }

TTables Load() {
  TTables t{};
  TCsv ill = ReadCsv("cie/illuminants_5nm_400_700.csv");
  TCsv cmf = ReadCsv("cie/cmf_5nm_400_700.csv");
  // Only the number of rows is checked. Row s is taken as 400 + 5 x s nm, so row 20 must hold 500
  // nm.
  if (ill.rows.size() != kSamples || cmf.rows.size() != kSamples)
    throw EGeneralError("CIE table: expected 61 rows from 400 to 700 nm");
  for (int i = 0; i < kIlluminantCount; ++i) {
    int col = ill.Column(kIlluminantNames[i]);
    for (int s = 0; s < kSamples; ++s) t.illuminant[i][s] = ill.Number(s, col);
  }
  static constexpr std::string_view kCmfColumns[2][3] = {{"x10", "y10", "z10"}, {"x2", "y2", "z2"}};
  for (int b = 0; b < 2; ++b)
    for (int c = 0; c < 3; ++c) {
      int col = cmf.Column(kCmfColumns[b][c]);
      for (int s = 0; s < kSamples; ++s) t.observer[b][c][s] = cmf.Number(s, col);
    }
  for (int i = 0; i < kIlluminantCount; ++i)
    for (int b = 0; b < 2; ++b) {
      TWeightedObserver& w = t.weighted[i][b];
      w.N = 0;
      for (int s = 0; s < kSamples; ++s) {
        double e = t.illuminant[i][s];
        w.x[s] = t.observer[b][0][s] * e;
        w.y[s] = t.observer[b][1][s] * e;
        w.z[s] = t.observer[b][2][s] * e;
        // N is the Y sum of a reflector of 1 at every sample; scaling by 100 / N therefore puts
        // that reflector at Y = 100.
        w.N += e * t.observer[b][1][s];
      }
    }
  TCsv wp = ReadCsv("cie/whitepoints.csv");
  int ci = wp.Column("illuminant"), co = wp.Column("observer");
  int cx = wp.Column("X"), cy = wp.Column("Y"), cz = wp.Column("Z");
  bool seen[kIlluminantCount][2] = {};
  for (size_t r = 0; r < wp.rows.size(); ++r)
    for (int i = 0; i < kIlluminantCount; ++i) {
      // Rows for other illuminants are skipped, and a repeated illuminant and observer pair
      // overwrites the earlier one.
      if (wp.rows[r].at(ci) != kIlluminantNames[i]) continue;
      int b = Block(static_cast<int>(wp.Number(r, co)));
      t.white[i][b] = TXYZ{wp.Number(r, cx), wp.Number(r, cy), wp.Number(r, cz)};
      seen[i][b] = true;
    }
  // Without this check an absent pair would stay at the zeros of t{} and later serve as a divisor
  // in the CIELAB conversion.
  for (int i = 0; i < kIlluminantCount; ++i)
    for (int b = 0; b < 2; ++b)
      if (!seen[i][b]) throw EGeneralError(fmt::format("CIE table: no white point for {}", kIlluminantNames[i]));
  return t;
}

// Built once, on first use, by whichever thread gets there first.
const TTables& Tables() {
  static const TTables tables = Load();
  return tables;
}

}  // namespace

double IlluminantWeight(int illuminant, int index) { return Tables().illuminant[illuminant][index]; }

double ObserverWeight(int angle, int channel, int index) { return Tables().observer[Block(angle)][channel][index]; }

const TWeightedObserver& WeightedObserver(int illuminant, int angle) {
  return Tables().weighted[illuminant][Block(angle)];
}

const TXYZ& PublishedWhite(int illuminant, int angle) { return Tables().white[illuminant][Block(angle)]; }

}  // namespace vel::cie
