// The scoring library's rounding gives the very double the program's
// RoundHalfEven gives, on ties, near-ties and ordinary values: the library
// runs in Node (the design-script harness) over values written as bit
// patterns.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include <fmt/format.h>

#include "common/ChildProcess.h"
#include "common/Rounding.h"
#include "tests/common/TempFolder.h"

namespace vel {
namespace {

std::string Bits(double v) { return fmt::format("{:016x}", std::bit_cast<std::uint64_t>(v)); }

TEST(ScoringLibraryRounding, EqualsRoundHalfEvenBitForBit) {
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> wide(-1000, 1000);
  std::uniform_int_distribution<int> hundredths(-200000, 200000);
  std::uniform_int_distribution<int> ulps(-3, 3);
  // 66,717 values, each rounded to 0, 1 and 2 decimals: 200,151 roundings.
  std::string lines;
  const auto add = [&](double v) {
    for (int decimals = 0; decimals <= 2; ++decimals) {
      lines += Bits(v) + " " + std::to_string(decimals) + " " + Bits(RoundHalfEven(v, decimals)) + "\n";
    }
  };
  for (int i = 0; i < 25000; ++i) add(wide(random));
  // Halves at each decimal and their neighbours a few units in the last place away.
  for (int i = 0; i < 35000; ++i) {
    double v = (hundredths(random) + 0.5) / (i % 3 == 0 ? 1.0 : i % 3 == 1 ? 10.0 : 100.0);
    const int steps = ulps(random);
    for (int s = 0; s < std::abs(steps); ++s) v = std::nextafter(v, steps > 0 ? INFINITY : -INFINITY);
    add(v);
  }
  // Means of two values in hundredths, as the library forms them.
  for (int i = 0; i < 6700; ++i) add((hundredths(random) / 100.0 + hundredths(random) / 100.0) / 2);
  for (double v : {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, 0.49999999999999994, -0.49999999999999994, 1e300, -1e300,
                   4503599627370497.0, 1.25, 1.35, 2.675, 14.35, 0.125})
    add(v);

  test::TempFolder folder;
  const std::string data = folder.Write("values.txt", lines);
  const std::string script = fmt::format(R"(
    const fs = require('fs');
    const {{ compile, loadResource }} = require({harness});
    const lib = compile('function () {{ return require("lib/scoring"); }}',
      {{ lib: {{ scoring: loadResource('REPORT_LIB_SCORING') }} }}).fn();
    const buf = Buffer.alloc(8);
    let bad = 0, first = '';
    for (const line of fs.readFileSync({data}, 'utf8').trim().split('\n')) {{
      const [v, d, expected] = line.split(' ');
      buf.writeBigUInt64BE(BigInt('0x' + v));
      buf.writeDoubleBE(lib.roundHalfEven(buf.readDoubleBE(0), Number(d)));
      const got = buf.readBigUInt64BE(0).toString(16).padStart(16, '0');
      if (got !== expected) {{ bad++; if (!first) first = line + ' got ' + got; }}
    }}
    console.log('differing ' + bad + ' ' + first);)",
                                         fmt::arg("harness", "'" VEL_JS_HARNESS "'"), fmt::arg("data", "'" + data + "'"));
  const ChildResult run = RunAndCapture({{"node", "-e", script}, "", {}}, std::chrono::seconds(120));
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.output, "differing 0 \n");
}

}  // namespace
}  // namespace vel
