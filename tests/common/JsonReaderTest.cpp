// The reader must give exactly what the library's own parser gives: the same
// members in the same order, the same kinds of numbers, the same errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/JsonReader.h"

using vel::ReadJson;
using vel::TJson;

namespace {

// Equal and of the same kind at every place (1, 1u and 1.0 compare equal as
// values, and members in another order still compare equal in some builds).
void ExpectSameTree(const TJson& got, const TJson& want, const std::string& where = "") {
  ASSERT_EQ(got.type(), want.type()) << "at '" << where << "'";
  if (want.is_object()) {
    ASSERT_EQ(got.size(), want.size()) << "at '" << where << "'";
    auto g = got.begin();
    for (auto w = want.begin(); w != want.end(); ++w, ++g) {
      ASSERT_EQ(g.key(), w.key()) << "at '" << where << "'";
      ExpectSameTree(*g, *w, where + "/" + w.key());
    }
  } else if (want.is_array()) {
    ASSERT_EQ(got.size(), want.size()) << "at '" << where << "'";
    for (std::size_t i = 0; i < want.size(); ++i) ExpectSameTree(got[i], want[i], where + "/" + std::to_string(i));
  } else {
    ASSERT_EQ(got, want) << "at '" << where << "'";
  }
}

// An object of `count` members, each a small object with an array, so the
// member list grows several times while members with subtrees are in it.
std::string GrowingObject(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += "\"member_with_a_long_name_" + std::to_string(i) + "\":{\"n\":" + std::to_string(i) +
            ",\"v\":[" + std::to_string(i) + ".25,-" + std::to_string(i) + ",{\"deep\":[[]]}]}";
  }
  return text + "}";
}

TEST(JsonReader, GivesTheLibraryParsersTree) {
  const std::string cases[] = {
      "null", "true", "false", "0", "-12", "18446744073709551615", "-9223372036854775808", "1.5e300", "-0.0",
      "1.0", "\"text\"", R"("\u00e9\ud83d\ude00 \"quoted\" \\ \/ \n\t")", "{}", "[]", " \r\n\t[ 1 , 2 ]\n ",
      R"({"a":1,"b":{"c":[1,2,{"d":null}]},"e":[],"f":{}})", R"([[[]],[{}],[{"a":[{"b":{}}]}]])",
      // A repeated name keeps its first place and takes the last value.
      R"({"a":1,"b":2,"a":3})", R"({"a":{"x":[1,2]},"b":[],"a":[{"y":2}],"c":0,"a":"last"})",
      R"([{"k":1,"k":{"k":2,"k":3}},{"k":[{"k":4,"k":5}]}])",
      R"({"a long member name past the short text buffer":"and a long value past the short text buffer too"})",
      GrowingObject(1), GrowingObject(5), GrowingObject(40), "[" + GrowingObject(17) + "," + GrowingObject(33) + "]",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    const TJson want = TJson::parse(text);
    const TJson got = ReadJson(text);
    ExpectSameTree(got, want);
    EXPECT_EQ(got.dump(), want.dump());
  }
}

TEST(JsonReader, StoredMeasurementReadsAsTheLibraryParsersTree) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/golden/sheet_600.svf.measurement.json");
  ASSERT_TRUE(in) << "stored measurement missing";
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const TJson got = ReadJson(text);
  ExpectSameTree(got, TJson::parse(text));
  EXPECT_EQ(got.dump(), text);
}

TEST(JsonReader, RaisesTheLibraryParsersErrors) {
  const std::string cases[] = {
      "",       "   ",     "{",          "[1,]",         R"({"a" 1})", "1 2",          "nul",
      "\"abc",  "[1e]",    R"("\x")",    R"({"a":1}x)",  "{\"a\":}",   "[\"\x01\"]",  R"({"a":[1,{"b":2]})",
      "\xff",   "[-]",     "01",         R"({1:2})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    std::string want;
    try {
      [[maybe_unused]] const TJson accepted = TJson::parse(text);
      FAIL() << "the library accepted it";
    } catch (const TJson::parse_error& e) {
      want = e.what();
    }
    try {
      [[maybe_unused]] const TJson accepted = ReadJson(text);
      ADD_FAILURE() << "accepted";
    } catch (const TJson::parse_error& e) {
      EXPECT_EQ(std::string(e.what()), want);
    }
  }
}

}  // namespace
