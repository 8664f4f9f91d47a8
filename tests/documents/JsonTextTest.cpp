// The program's JSON text against the JSON library's own writer (compact,
// pure ASCII, invalid UTF-8 replaced), which wrote every stored document
// before: numbers, texts, whole trees and records must come out byte for
// byte the same.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/Json.h"
#include "documents/ColorRecordsJson.h"
#include "documents/JsonWriter.h"

namespace vel {
namespace {

std::string LibraryText(const ordered_json& value) {
  return value.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

// Reports the first few values that differ, not thousands.
class TDifferences {
 public:
  void Check(const ordered_json& value) {
    const std::string expected = LibraryText(value);
    const std::string written = WriteJson(value);
    if (written == expected) return;
    if (++count_ <= 5) ADD_FAILURE() << "library: " << expected << "\n written: " << written;
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(JsonText, RealsAsTheLibraryWritesThem) {
  const double cases[] = {
      0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 1e-7, 1e-5, 1e-4, 0.0001234, 1e21, 1e22, 1e23, 1e15, 1e16,
      123456789012345680000.0, 100000000000000.0, 999999999999999.9, 9007199254740993.0, 4503599627370497.5,
      -0.0, 0.0, 5.0, -5.0, 120.0, 0.5, 0.25, 2.0, 1024.0, 3.0517578125e-05,  // powers of two
      5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308, 1e300, -1e-300,
      0.015700000000000002, 0.0157, 1.9532912203506898, 15.66, -48.17, 214.9, 0.07, 1.005, 2.675, 9.995,
      0.1 + 0.2, 1.1 * 1.1, 100.0 / 3, 5e-5, 123456.789, 4.35, 0.000123456789012345,
      FromBits(0x3FEFFFFFFFFFFFFF),  // just below 1
      FromBits(0x3FF0000000000001),  // just above 1
      FromBits(0x4340000000000001),  // above 2^53
      FromBits(0x000FFFFFFFFFFFFF),  // largest subnormal
  };
  TDifferences differences;
  for (const double value : cases) {
    differences.Check(ordered_json(value));
    differences.Check(ordered_json(-value));
  }
  EXPECT_EQ(differences.Count(), 0);
}

// Reals of every kind from a fixed seed: short decimals (the common case)
// and the reals next to them, where the digits depend on which side of the
// interval ends they fall; random bit patterns; quotients; whole reals.
TEST(JsonText, RandomRealsAsTheLibraryWritesThem) {
  std::mt19937_64 random(20240521);
  TDifferences differences;
  for (int i = 0; i < 40000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    const std::string mantissa = std::to_string(random() % 100000000000000000ull).substr(0, digits);
    const int exponent = static_cast<int>(random() % 46) - 30;
    const double decimal = std::stod(mantissa + "e" + std::to_string(exponent));
    for (const double value : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e308)})
      differences.Check(ordered_json(value));
    const double bits = FromBits(random());
    if (std::isfinite(bits)) differences.Check(ordered_json(bits));
    // Near 1, where the program's measured values live.
    differences.Check(ordered_json(FromBits((random() >> 12) | ((1000 + random() % 80) << 52))));
    differences.Check(ordered_json(static_cast<double>(random() % 100000) / static_cast<double>(1 + random() % 1000)));
    differences.Check(ordered_json(0.01 * static_cast<double>(random() % 100000)));
    const double scale = std::pow(10.0, static_cast<int>(random() % 30) - 15);
    differences.Check(ordered_json(static_cast<double>(random() % 100000000) * scale));
  }
  EXPECT_EQ(differences.Count(), 0);
}

TEST(JsonText, TextsAsTheLibraryWritesThem) {
  const std::string cases[] = {
      "",
      "plain text ~ with spaces",
      std::string("nul \0 inside", 12),
      "\x01\x08\t\n\x0b\x0c\r\x1f quote \" backslash \\ slash /",
      "\x7f",
      "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xEF\xBF\xBF \xF4\x8F\xBF\xBF",  // the last characters of the planes
      "\xFF",
      "lone \x80 continuation",
      "cut \xE2\x82",                     // a sequence cut off by the end
      "cut \xE2\x82 in the middle",       // and by an ASCII character
      "\xC0\xAF overlong",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 beyond U+10FFFF",
      "\xF0\x9F\x98",                     // three of four bytes at the end
      "\xC3\xC3\xBC",                     // a lead byte, then a whole character
  };
  TDifferences differences;
  for (const std::string& text : cases) {
    differences.Check(ordered_json(text));
    differences.Check(ordered_json::object({{text, text}}));  // member names too
  }
  // Random bytes, mostly printable, with UTF-8 pieces and stray bytes.
  std::mt19937_64 random(7);
  const std::string pieces[] = {"a", "Z", " ", "\"", "\\", "\x7f", "\x1b", "\xC3\xA9", "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xE2\x82", "\xFE"};
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int j = 0; j < length; ++j) text += pieces[random() % std::size(pieces)];
    differences.Check(ordered_json(text));
  }
  EXPECT_EQ(differences.Count(), 0);
}

ordered_json RandomTree(std::mt19937_64& random, int depth) {
  switch (random() % (depth > 0 ? 9 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return static_cast<std::int64_t>(random()) >> (random() % 64);
    case 3:
      return static_cast<std::uint64_t>(random());
    case 4:
      return static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) / 1000;
    case 5:
      return std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFF);
    case 6:
      return std::string("t\xC3\xA9xt ") + std::to_string(random() % 100);
    case 7: {
      ordered_json list = ordered_json::array();
      for (int i = static_cast<int>(random() % 5); i > 0; --i) list.push_back(RandomTree(random, depth - 1));
      return list;
    }
    default: {
      ordered_json object = ordered_json::object();
      for (int i = static_cast<int>(random() % 5); i > 0; --i)
        object["k" + std::to_string(random() % 10)] = RandomTree(random, depth - 1);
      return object;
    }
  }
}

TEST(JsonText, TreesAsTheLibraryWritesThem) {
  std::mt19937_64 random(11);
  TDifferences differences;
  for (int i = 0; i < 2000; ++i) differences.Check(RandomTree(random, 4));
  differences.Check(ordered_json::object());
  differences.Check(ordered_json::array());
  differences.Check(ordered_json::parse(R"({"a":[[],{},[{}]],"b":{"c":null}})"));
  EXPECT_EQ(differences.Count(), 0);
}

// A record with reals, integers, texts, lists, nested records and free JSON,
// filled at random: its text straight from the fields is the library's text
// of its JSON.
struct TMixed {
  std::string _id;
  std::string _rev;
  std::string name;
  std::int32_t number = 0;
  std::int64_t counter = 0;
  bool flag = false;
  double real = 0;
  std::vector<double> reals;
  TLAB lab;
  std::vector<TLAB> labs;
  ordered_json extra;

  static const TFieldTable<TMixed>& Fields() {
    static const TFieldTable<TMixed> table(
        Field("_id", &TMixed::_id), Field("_rev", &TMixed::_rev), Field("name", &TMixed::name),
        Field("number", &TMixed::number).Default(-1), Field("counter", &TMixed::counter),
        Field("flag", &TMixed::flag), Field("real", &TMixed::real), Field("reals", &TMixed::reals),
        Field("lab", &TMixed::lab), Field("labs", &TMixed::labs), Field("extra", &TMixed::extra));
    return table;
  }
};

TEST(JsonText, RecordTextIsTheLibraryTextOfItsJson) {
  std::mt19937_64 random(3);
  const auto real = [&] {
    switch (random() % 4) {
      case 0:
        return static_cast<double>(static_cast<std::int64_t>(random() % 200000) - 100000) / 100;
      case 1:
        return static_cast<double>(random() % 1000);  // whole: written as an integer
      case 2:
        return std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFF);
      default:
        return static_cast<double>(random() % 100000) / static_cast<double>(1 + random() % 997);
    }
  };
  int differences = 0;
  for (int i = 0; i < 500; ++i) {
    TMixed record;
    record._id = "doc_" + std::to_string(i);
    record._rev = random() % 2 ? "" : "3-abc";
    record.name = random() % 3 ? "n\"ame\xC3\xA9" : "";
    record.number = static_cast<std::int32_t>(random());
    record.counter = static_cast<std::int64_t>(random());
    record.flag = random() % 2;
    record.real = real();
    for (int j = static_cast<int>(random() % 40); j > 0; --j) record.reals.push_back(real());
    record.lab = {real(), real(), real()};
    for (int j = static_cast<int>(random() % 4); j > 0; --j) record.labs.push_back({real(), real(), real()});
    if (random() % 2) record.extra = RandomTree(random, 3);

    ordered_json json = ToJson(record);
    const std::string written = WriteJson(record);
    if (written != LibraryText(json) && ++differences <= 3)
      ADD_FAILURE() << "library: " << LibraryText(json) << "\n written: " << written;
    // As a document: without an empty revision.
    if (record._rev.empty()) json.erase("_rev");
    if (WriteDocumentJson(record) != LibraryText(json) && ++differences <= 3)
      ADD_FAILURE() << "document of record " << i;
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace vel
