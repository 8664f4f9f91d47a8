// First-patch detection: where the job's colour bar begins in a raw
// measurement, found by laying the bar's expected colours over the measured
// ones at every offset and ranking the offsets by colour and hue difference.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementSteps.h"
#include "common/Rounding.h"
#include "common/SortedMany.h"
#include "documents/DocText.h"

namespace vel {

namespace {

constexpr int kChannels = 12;  // K, C, M, Y, S1..S8
constexpr int kRanked = 25;
constexpr int kMinPairLead = 8;

std::string ChannelName(int index) {
  static const char* const names[] = {"K", "C", "M", "Y"};
  return index < 4 ? names[index] : "S" + std::to_string(index - 3);
}

int ToneNumber(const std::string& tone) {
  if (tone == "HighLight") return 1;
  if (tone == "Quarter") return 2;
  if (tone == "Half") return 3;
  if (tone == "TriQuarter") return 4;
  if (tone == "Solid") return 5;
  return 0;
}

// The "lab_target" of the ink target of that name, when it holds three numbers.
std::optional<TLAB> LabTarget(const TJson& it, const std::string& name) {
  if (!it.is_object()) return std::nullopt;
  const auto target = it.find(name);
  if (target == it.end() || !target->is_object()) return std::nullopt;
  const auto lab = target->find("lab_target");
  if (lab == target->end() || !lab->is_array() || lab->size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (!(*lab)[i].is_number()) return std::nullopt;
  return TLAB{(*lab)[0].get<double>(), (*lab)[1].get<double>(), (*lab)[2].get<double>()};
}

struct TOffsetScore {
  double meanDH = 0, meanDE = 0;
  int pairs = 0;
};

}  // namespace

TMeasurementRaw TMeasurement::FillMissingPatches(const TMeasurementRaw& measurement) {
  TMeasurementRaw filled = measurement;
  filled.Patches.clear();
  if (measurement.Patches.empty()) return filled;
  filled.Patches.push_back(measurement.Patches.front());
  for (std::size_t i = 1; i < measurement.Patches.size(); ++i) {
    const TPatchRaw& patch = measurement.Patches[i];
    const long long previous = filled.Patches.back().Number;
    // Numbers out of order or far apart would leave the gaps undefined or
    // fill memory with empty patches.
    if (patch.Number <= previous)
      throw EGeneralError(fmt::format("Patch numbers of the measurement do not ascend ({} after {})", patch.Number,
                                      previous));
    if (filled.Patches.size() + static_cast<std::size_t>(patch.Number - previous) > kMaxScanPatches)
      throw EGeneralError(fmt::format("Too many patches in the measurement (more than {})", kMaxScanPatches));
    for (long long number = previous + 1; number < patch.Number; ++number) {
      TPatchRaw& gap = filled.Patches.emplace_back();
      gap.Number = static_cast<int>(number);
    }
    filled.Patches.push_back(patch);
  }
  return filled;
}

int TMeasurement::Detect1stPatch(const TMeasurementRaw& measurement, const TColorbarDoc& colorbar, const TJson& it) {
  if (measurement.Patches.empty()) return -1;
  if (measurement.InstrumentName == "KBA") return measurement.Patches.front().Number;

  // Which ink each channel prints; overprints and greys only mean something
  // when cyan, magenta and yellow are the process inks.
  std::vector<std::string> inks(kChannels);
  for (int i = 0; i < kChannels; ++i) inks[i] = ChannelName(i);
  bool processOverprints = true;
  for (const TColorbarAssignment& assignment : colorbar.spot_assignment) {
    for (int i = 0; i < kChannels; ++i) {
      if (assignment.patch != ChannelName(i)) continue;
      std::string ink = assignment.spot;
      if (const std::size_t cut = ink.find("___!"); cut != std::string::npos) ink.resize(cut);
      inks[i] = ink;
      const std::string lower = doctext::Lower(ink);
      if (i >= 1 && i <= 3 && lower != "cyan" && lower != "magenta" && lower != "yellow") processOverprints = false;
    }
  }

  // The expected colour of every place of the bar laid twice in a row.
  const std::size_t barPlaces = colorbar.sequence.size();
  std::vector<std::optional<TLAB>> expected(2 * barPlaces);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const TColorbarPatch& patch = colorbar.sequence[k % barPlaces];
    const std::string& type = patch.patch_type;
    if (type == "Solid" || type == "Spot" || type == "TVI" || type == "Slur0" || type == "Slur90") {
      if (patch.ink >= 0 && patch.ink < kChannels && inks[patch.ink] != "N/A")
        expected[k] = LabTarget(it, inks[patch.ink]);
    } else if (processOverprints && (type == "CM" || type == "CY" || type == "MY")) {
      expected[k] = LabTarget(it, doctext::Lower(type));
    } else if (processOverprints && type == "Gray") {
      if (const int tone = ToneNumber(patch.definition); tone > 0)
        expected[k] = LabTarget(it, "cmy" + std::to_string(tone));
    }
  }

  const TMeasurementRaw filled = measurement.Patches.back().Number != static_cast<int>(measurement.Patches.size())
                                     ? FillMissingPatches(measurement)
                                     : measurement;
  const std::vector<TPatchRaw>& patches = filled.Patches;

  // Offsets past twice the bar's places compare nothing.
  const int offsets = std::min<long long>(std::max(colorbar.patches, 0), static_cast<long long>(expected.size()));
  std::vector<TOffsetScore> scores(static_cast<std::size_t>(offsets) + 1);
  TSortedMany ranking(kRanked);
  for (int v = 1; v <= offsets; ++v) {
    double sumDH = 0, sumDE = 0;
    int pairs = 0;
    for (std::size_t k = 1; k <= expected.size(); ++k) {
      const std::optional<TLAB>& aim = expected[k - 1];
      if (!aim || aim->L + aim->a + aim->b == 0) continue;
      const long long place = static_cast<long long>(k) - v;
      if (place < 0 || place >= static_cast<long long>(patches.size())) continue;
      const TPatchRaw& patch = patches[static_cast<std::size_t>(place)];
      if (patch.Number <= 0) continue;
      double dH = 0, dE = 0;
      try {
        dH = TColors::DeltaH(patch.LAB.a, patch.LAB.b, aim->a, aim->b);
        dE = TColors::DeltaE76(patch.LAB, *aim, -2);
      } catch (const std::exception&) {
        continue;  // a pair the library cannot compare says nothing about the offset
      }
      if (!(dH > 0) || !(dE >= 0) || patch.LAB.L < 0) continue;
      // Lightness alone differs: the ink is right, only its film is not.
      if (std::fabs(aim->L - patch.LAB.L) > 3 && std::fabs(aim->a - patch.LAB.a) < 2.5 &&
          std::fabs(aim->b - patch.LAB.b) < 2.5)
        dE = 0.01;
      sumDH += dH;
      sumDE += dE;
      ++pairs;
    }
    if (pairs == 0) continue;
    TOffsetScore& score = scores[static_cast<std::size_t>(v)];
    score.meanDH = RoundHalfEven(sumDH / pairs, 2);
    score.meanDE = RoundHalfEven(sumDE / pairs, 2);
    score.pairs = pairs;
    if (score.meanDH < 50 && score.meanDE > 0 && std::isfinite(score.meanDH + score.meanDE))
      ranking.StoreNumber(score.meanDE + score.meanDH, v);
  }

  std::vector<int> ranked;
  for (int i = 0; i < kRanked; ++i)
    if (ranking.MinValues()[static_cast<std::size_t>(i)] < TSortedMany::kEmptyValue) ranked.push_back(ranking.GetKey(i));
  int choice = -1;
  int choicePairs = 0;
  for (const int v : ranked) {
    if (scores[static_cast<std::size_t>(v)].pairs > choicePairs + kMinPairLead) {
      choice = v;
      choicePairs = scores[static_cast<std::size_t>(v)].pairs;
    }
  }
  if (choice < 0) return -1;

  // A clearly better match with fewer pairs beats a long, poor one.
  const std::size_t otherPlace = ranked.front() == choice ? 1 : 0;
  if (otherPlace < ranked.size()) {
    const TOffsetScore& chosen = scores[static_cast<std::size_t>(choice)];
    const TOffsetScore& other = scores[static_cast<std::size_t>(ranked[otherPlace])];
    if (chosen.meanDE > other.meanDE + 3 && (2 * other.pairs > chosen.pairs || chosen.meanDE > 2 * other.meanDE))
      choice = ranked[otherPlace];
  }

  // A bar longer than the scan sits about centred on it: a near-equal match
  // close to the centre wins over one far from it.
  const long long measured = static_cast<long long>(patches.size());
  if (colorbar.patches >= measured) {
    const long long centre = (colorbar.patches - measured) / 2;
    const double choiceDE = scores[static_cast<std::size_t>(choice)].meanDE;
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
      const int v = ranked[i];
      const double dE = scores[static_cast<std::size_t>(v)].meanDE;
      if (v >= centre - 4 && v <= centre + 4 && dE >= 0.8 * choiceDE && dE <= 1.2 * choiceDE && v < choice) {
        choice = v;
        break;
      }
    }
  }
  return choice;
}

}  // namespace vel
