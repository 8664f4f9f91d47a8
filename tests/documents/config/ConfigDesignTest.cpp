// The object databases' design documents as the builder assembles them from
// the manifest, and the spot look-up key.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/Str.h"
#include "documents/ConfigDesign.h"

namespace vel {
namespace {

// Anything but a JSON object gives the empty set, so a design that leaves out its lists or updates
// matches an expected {}.
std::set<std::string> Names(const TJson& member) {
  std::set<std::string> names;
  if (member.is_object())
    for (const auto& [name, value] : member.items()) names.insert(name);
  return names;
}

// Every view, list and update handler that the program queries, by the
// database it queries it in.
TEST(ObjectDatabaseDesigns, EachDatabaseServesWhatItIsAskedFor) {
  struct Expected {
    std::string id;
    std::set<std::string> views, lists, updates;
  };
  const std::map<std::string, Expected> expected = {
      {"velmora-central",
       {"_design/config",
        {"presses", "targetsets", "inktargets", "scoring", "automatch"},
        {},
        {"report_sources", "update-any-doc"}}},
      {"velmora-targetsets", {"_design/config", {"targetsets", "inktargets", "targetsets_inks"}, {}, {}}},
      {"velmora-spots",
       {"_design/config", {"targetsets", "inktargets", "inktargets_reports", "inktargets_by_name"}, {"cxf3"}, {}}},
      {"velmora-preinstalled-targetsets", {"_design/config", {"targetsets", "inktargets"}, {}, {}}},
      {"velmora-ctp-export", {"_design/ctp", {"log"}, {}, {}}},
  };

  const auto designs = CreateObjectDatabaseDesigns();
  // The loop below visits what was built and would not notice a database left out, so the count is
  // checked first.
  ASSERT_EQ(designs.size(), expected.size());
  for (const auto& d : designs) {
    SCOPED_TRACE(d.database);
    const auto e = expected.find(d.database);
    // The search result is dereferenced from here on, so an unexpected database has to end the
    // test at this point.
    ASSERT_NE(e, expected.end());
    EXPECT_EQ(d.design._id, e->second.id);
    EXPECT_GE(d.design.version, 1);
    // Whole sets are compared: a view too many fails the test just as a missing one does.
    EXPECT_EQ(Names(d.design.views), e->second.views);
    EXPECT_EQ(Names(d.design.lists), e->second.lists);
    EXPECT_EQ(Names(d.design.updates), e->second.updates);
    for (const auto& [name, view] : d.design.views.items()) {
      EXPECT_TRUE(view["map"].get<std::string>().starts_with("function")) << name;
      EXPECT_FALSE(view.contains("reduce")) << name;
    }
    // what the server gets: no null script objects
    const TJson stored = ToJson(d.design);
    // Names() takes null for empty, so the checks above cannot tell a null member from an absent
    // one; the serialized form is searched for nulls here.
    for (const auto& [member, value] : stored.items()) EXPECT_FALSE(value.is_null()) << member;
    EXPECT_EQ(stored["language"], "javascript");
  }
}

TEST(ObjectDatabaseDesigns, ScriptsAreTheEmbeddedResources) {
  const auto designs = CreateObjectDatabaseDesigns();
  // A reference into the local vector, valid as long as designs is. The test also relies on the
  // central database coming first.
  const TDesignDoc& central = designs.front().design;
  ASSERT_EQ(designs.front().database, "velmora-central");
  EXPECT_EQ(central.views["presses"]["map"], TStr::ReadTextResource("CONFIG_VIEW_PRESSES"));
  EXPECT_EQ(central.updates["update-any-doc"], TStr::ReadTextResource("CONFIG_UPDATE_ANY_DOC"));
}

TEST(SpotInkLookupKey, BlanksGoLettersUpperCasedAsTheViewsDo) {
  // Upper-casing can lengthen a name, as ß becomes SS. The last key is written as two literals
  // because B is a hex digit and would otherwise be read as part of the \xff escape.
  const struct {
    const char *name, *key;
  } cases[] = {
      {"Pantone 871 C", "PANTONE871C"},
      {"  reflex blue ", "REFLEXBLUE"},
      {"HKS 43-K", "HKS43-K"},
      {"Grün Spezial", "GRÜNSPEZIAL"},
      {"Weiß", "WEISS"},
      {"Čierna ωμέγα", "ČIERNAΩΜΈΓΑ"},
      {"tab\tstays", "TAB\tSTAYS"},  // only blanks are removed, like the view
      {"", ""},
      {"bad \xff byte", "BAD\xff" "BYTE"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpotInkLookupKey(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace vel
