// Nested records of the documents keep the members they do not declare (a
// peer or another program version wrote them), as the documents do: a
// document read and written back loses nothing.
#include <gtest/gtest.h>

#include <string>

#include "documents/ColorbarDoc.h"
#include "documents/InkTargetDoc.h"
#include "documents/JsonWriter.h"
#include "documents/MeasurementProcessed.h"
#include "documents/PressDoc.h"

namespace vel {
namespace {

// Sends stored JSON through the record type R and back, so an undeclared member reaches the result
// only if the record carries it. All instantiations share one signature, which lets the case table
// hold them as plain function pointers.
template <MappedRecord R>
ordered_json ReadAndWriteBack(const ordered_json& stored) {
  return ToJson(FromJson<R>(stored));
}

struct NestedCase {
  const char* name;
  ordered_json (*roundTrip)(const ordered_json&);
  const char* stored;
  const char* kept;  // JSON pointer of the undeclared member
};

class NestedMembers : public testing::TestWithParam<NestedCase> {};

TEST_P(NestedMembers, SurviveAReadAndWriteBack) {
  const NestedCase& c = GetParam();
  const ordered_json written = c.roundTrip(ordered_json::parse(c.stored));
  const ordered_json::json_pointer at(c.kept);
  // The assertion must come before the lookup below: `written` is const, and reading an absent
  // member of a const JSON value through a pointer is undefined rather than a thrown error.
  ASSERT_TRUE(written.contains(at)) << WriteJson(written);
  // Comparing text also checks the order of the nested members, "by" before "n". A new case must
  // therefore store exactly this value under its `peer` member.
  EXPECT_EQ(WriteJson(written[at]), R"({"by":"peer","n":[1,2]})");
}

// List positions in the pointers count from 0: "/unit_nonperfecting/1/peer" is the cyan unit, and
// the black unit before it has no such member. The case names become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedMembers,
    testing::Values(
        NestedCase{"pressUnit", ReadAndWriteBack<TPressDoc>,
                   R"({"_id": "press", "unit_nonperfecting": [{"color_name": "black"},
                       {"color_name": "cyan", "peer": {"by": "peer", "n": [1, 2]}}]})",
                   "/unit_nonperfecting/1/peer"},
        NestedCase{"pressInkKeys", ReadAndWriteBack<TPressDoc>,
                   R"({"_id": "press", "ink_keys": {"count": 4, "peer": {"by": "peer", "n": [1, 2]}}})",
                   "/ink_keys/peer"},
        NestedCase{"colourBarPatch", ReadAndWriteBack<TColorbarDoc>,
                   R"({"_id": "colorbar_front", "sequence": [{"ink": 0, "patch_type": "Solid",
                       "peer": {"by": "peer", "n": [1, 2]}}]})",
                   "/sequence/0/peer"},
        NestedCase{"colourBarGreys", ReadAndWriteBack<TColorbarDoc>,
                   R"({"_id": "colorbar_front", "grays": {"Half": [50, 40, 40], "peer": {"by": "peer", "n": [1, 2]}}})",
                   "/grays/peer"},
        NestedCase{"measurementPatch", ReadAndWriteBack<TMeasurementProcessed>,
                   R"({"_id": "measurement_3", "Patches": [{"Number": 1, "peer": {"by": "peer", "n": [1, 2]}}]})",
                   "/Patches/0/peer"},
        NestedCase{"inkTargetDensity", ReadAndWriteBack<TInkTargetDoc>,
                   R"({"_id": "inktarget_1", "density": {"target": 1.4, "peer": {"by": "peer", "n": [1, 2]}}})",
                   "/density/peer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
