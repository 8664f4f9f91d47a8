#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "documents/ColorRecordsJson.h"
#include "common/Str.h"
#include "documents/JsonWriter.h"

namespace vel {
namespace {

// A small record that uses every kind of field the mapping supports.
struct TSample {
  std::string _type;
  std::string label;
  std::int32_t angle = 0;
  std::int64_t counter = 0;
  double scale = 0;
  bool active = false;
  std::vector<double> values;
  ordered_json extra;
  TLAB lab;
  std::vector<TLAB> labs;

  static const TFieldTable<TSample>& Fields() {
    static const TFieldTable<TSample> table(
        Field("type", &TSample::_type).Default("sample").When("old-sample"), Field("label", &TSample::label),
        Field("angle", &TSample::angle).Default(-1), Field("counter", &TSample::counter),
        Field("scale", &TSample::scale).Default(0.5), Field("active", &TSample::active),
        Field("values", &TSample::values), Field("extra", &TSample::extra), Field("lab", &TSample::lab),
        Field("labs", &TSample::labs));
    return table;
  }
};

TEST(JsonMapping, WritesEveryFieldInOrderWithDefaults) {
  TSample sample;
  sample.label = "Grün";
  sample.counter = 5000000000;
  EXPECT_EQ(WriteJson(sample),
            R"({"type":"sample","label":"Gr\u00fcn","angle":-1,"counter":5000000000,"scale":0.5,)"
            R"("active":false,"values":[],"extra":null,"lab":{"L":0,"a":0,"b":0},"labs":[]})");
}

TEST(JsonMapping, ReadsDefaultsMissingKeysAndIgnoresUnknownMembers) {
  const auto json = ordered_json::parse(R"({
    "type": "old-sample", "angle": 0, "scale": 0.25, "unknown": {"x": 1},
    "values": [1.5, 2], "extra": {"kept": [1, "two"]},
    "labs": [{"L": 50, "a": -2.5, "b": 3}, null]
  })");
  const TSample sample = FromJson<TSample>(json);
  EXPECT_EQ(sample._type, "sample");  // "X when Y"
  EXPECT_EQ(sample.angle, -1);        // 0 is empty: the default
  EXPECT_EQ(sample.scale, 0.25);
  EXPECT_EQ(sample.label, "");        // missing: stays empty
  EXPECT_EQ(sample.values, (std::vector<double>{1.5, 2}));
  EXPECT_EQ(sample.extra, json["extra"]);
  ASSERT_EQ(sample.labs.size(), 2u);
  EXPECT_EQ(sample.labs[0].a, -2.5);
  EXPECT_EQ(sample.labs[1].L, 0);  // null entry: an empty record
}

TEST(JsonMapping, ReadingReplacesTheWholeRecord) {
  TSample sample;
  sample.label = "old";
  sample.values = {1, 2, 3};
  FromJson(ordered_json::parse(R"({"counter": 7})"), sample);
  EXPECT_EQ(sample.label, "");
  EXPECT_TRUE(sample.values.empty());
  EXPECT_EQ(sample.counter, 7);
}

TEST(JsonMapping, ReadsValuesOfTheWrongKindLeniently) {
  struct Case {
    const char* json;
    std::int32_t angle;
    std::int64_t counter;
    double scale;
    bool active;
    std::string label;
  };
  const Case cases[] = {
      {R"({"angle": 12.9, "counter": "42", "scale": "1,5", "active": 1, "label": 7})", 12, 42, 1.5, true, "7"},
      {R"({"angle": 1e12, "counter": -3.7, "scale": "x", "active": "yes", "label": true})", 2147483647, -3, 0.5,
       false, "true"},
      {R"({"angle": -1e12, "counter": null, "scale": null, "active": null, "label": null})", -2147483648, 0, 0.5,
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const TSample sample = FromJson<TSample>(ordered_json::parse(c.json));
    EXPECT_EQ(sample.angle, c.angle);
    EXPECT_EQ(sample.counter, c.counter);
    // An unreadable or null scale is empty, and empty reads as the default.
    EXPECT_EQ(sample.scale, c.scale);
    EXPECT_EQ(sample.active, c.active);
    EXPECT_EQ(sample.label, c.label);
  }
}

TEST(JsonWriter, EscapesEverythingAboveCode126) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain ~", R"("plain ~")"},
      {"Gr\xC3\xBCn", R"("Gr\u00fcn")"},
      {"\xE2\x82\xAC", R"("\u20ac")"},
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"\x7f", R"("\u007f")"},
      {"tab\tquote\"", R"("tab\tquote\"")"},
      {"bad \xFF byte", R"("bad \ufffd byte")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteJson(ordered_json(c.text)), c.written) << c.text;
  }
}

TEST(JsonWriter, WritesWholeRealsWithoutFraction) {
  TSample sample;
  sample.values = {5, -0.0, 0.05, 1e300, 9007199254740993.0};
  const auto written = ToJson(sample);
  EXPECT_EQ(WriteJson(written["values"]), "[5,0,0.05,1e+300,9.007199254740992e+15]");
}

// A record that keeps the members it does not declare, with a nested
// record that does not.
struct TKeeping {
  std::string _id;
  std::string name;
  TLAB lab;
  TUndeclaredMembers undeclared;

  static const TFieldTable<TKeeping>& Fields() {
    static const TFieldTable<TKeeping> table(Field("_id", &TKeeping::_id), Field("name", &TKeeping::name),
                                             Field("lab", &TKeeping::lab));
    return table;
  }
};

TEST(JsonMapping, RecordKeepsUndeclaredMembersAfterItsOwnInTheirOrder) {
  const auto stored = ordered_json::parse(R"({
    "zeta": {"deep": [1, 2]}, "_id": "doc", "_rev": "3-x", "_attachments": {"a.png": {"stub": true}},
    "name": "old", "alpha": "peer", "lab": {"L": 50, "a": 1, "b": 2, "peer": true}, "": 0
  })");
  TKeeping record = FromJson<TKeeping>(stored);
  record.name = "new";
  // Server members ("_rev", "_attachments") are not kept; nested records
  // declare their own members only.
  EXPECT_EQ(WriteJson(ToJson(record)),
            R"({"_id":"doc","name":"new","lab":{"L":50,"a":1,"b":2},"zeta":{"deep":[1,2]},"alpha":"peer","":0})");

  // Reading again replaces a kept member where it stands; FromJson starts
  // afresh.
  TKeeping merged = record;
  TKeeping::Fields().Read(ordered_json::parse(R"({"alpha": "later", "omega": 1})"), merged);
  EXPECT_EQ(WriteJson(ToJson(merged)),
            R"({"_id":"doc","name":"new","lab":{"L":50,"a":1,"b":2},"zeta":{"deep":[1,2]},"alpha":"later","":0,"omega":1})");
  EXPECT_EQ(WriteJson(ToJson(FromJson<TKeeping>(ordered_json::parse(R"({"name": "x"})")))),
            R"({"_id":"","name":"x","lab":{"L":0,"a":0,"b":0}})");
}

// A record's text is written straight from its fields: the same bytes as
// the writer makes of its JSON, for every kind of value.
TEST(JsonMapping, RecordTextIsTheTextOfItsJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<TSample> samples(8);
  samples[1].label = "Gr\xC3\xBCn \xF0\x9F\x98\x80 \"q\" back\\slash \t\n\x01 \x7f bad \xFF";
  samples[1]._type = "old-sample";
  samples[2].values = {5, -0.0, 0.05, 1e300, 9007199254740993.0, -1e-7, 1.0 / 3, 123456.789, -2.5e-320};
  samples[3].angle = std::numeric_limits<std::int32_t>::min();
  samples[3].counter = std::numeric_limits<std::int64_t>::max();
  samples[3].scale = -4503599627370497.5;
  samples[4].extra = ordered_json::parse(R"({"k\u00e9y": [null, true, 1.5, -3, "\u007f"], "n": {}})");
  samples[5].lab = {50.25, -0.1, 1e-5};
  samples[5].labs = {{1, 2, 3}, {95.57, -0.65, 1.28}};
  samples[6].active = true;
  samples[6].extra = "text";
  samples[7].values = {};
  for (const TSample& sample : samples) EXPECT_EQ(WriteJson(sample), WriteJson(ToJson(sample)));

  TKeeping kept = FromJson<TKeeping>(ordered_json::parse(R"({"_id": "d", "z": [1, {"\u00fc": 2}], "name": "n"})"));
  EXPECT_EQ(WriteJson(kept), WriteJson(ToJson(kept)));
  kept.undeclared.members["name"] = "declared, never written twice";
  EXPECT_EQ(WriteJson(kept), WriteJson(ToJson(kept)));

  // Not finite, in a list, a nested record or free JSON: the same error.
  TSample bad[3];
  bad[0].values = {1, nan};
  bad[1].labs = {{}, {1, nan, 0}};
  bad[2].extra = {{"a/b", {0, nan}}};
  for (const TSample& sample : bad) {
    std::string treeError, textError;
    try {
      WriteJson(ToJson(sample));
    } catch (const EGeneralError& e) {
      treeError = e.what();
    }
    try {
      WriteJson(sample);
    } catch (const EGeneralError& e) {
      textError = e.what();
    }
    EXPECT_FALSE(treeError.empty());
    EXPECT_EQ(textError, treeError);
  }
}

// A document saved for the first time has no "_rev" in its text; a stored
// one keeps it where the record declares it.
TEST(JsonMapping, DocumentTextLeavesOutAnEmptyRevision) {
  struct TDoc {
    std::string _id, _rev, name;
    static const TFieldTable<TDoc>& Fields() {
      static const TFieldTable<TDoc> table(Field("_id", &TDoc::_id), Field("_rev", &TDoc::_rev),
                                           Field("name", &TDoc::name));
      return table;
    }
  };
  EXPECT_EQ(WriteDocumentJson(TDoc{"a", "", "x"}), R"({"_id":"a","name":"x"})");
  EXPECT_EQ(WriteDocumentJson(TDoc{"a", "2-b", "x"}), R"({"_id":"a","_rev":"2-b","name":"x"})");
  EXPECT_EQ(WriteJson(TDoc{"a", "", ""}), R"({"_id":"a","_rev":"","name":""})");
}

// A number that is not finite would be written as null and read back as 0:
// the writer refuses it and says where it stands.
TEST(JsonWriter, RefusesNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ordered_json value;
    std::string where;
  } cases[] = {
      {ordered_json(inf), ""},
      {ordered_json::array({1, -inf}), "/1"},
      {{{"patches", {{{"number", 1}, {"delta_e", 0.5}}, {{"number", 2}, {"delta_e", nan}}}}}, "/patches/1/delta_e"},
      {{{"a/b~c", {{"x", inf}}}}, "/a~1b~0c/x"},
  };
  for (const auto& c : cases) {
    try {
      WriteJson(c.value);
      ADD_FAILURE() << "written: " << c.where;
    } catch (const EGeneralError& e) {
      EXPECT_EQ(std::string(e.what()),
                "A number that is not finite cannot be written as JSON (at \"" + c.where + "\")");
    }
  }
  // The largest finite numbers are written as they are.
  EXPECT_EQ(WriteJson(ordered_json::array({1e308, -1.7976931348623157e308})),
            "[1e+308,-1.7976931348623157e+308]");
}

}  // namespace
}  // namespace vel
