/*
 * Resolves ink names through a table of aliases whose keys serve both as exact names and as
 * caseless expressions. A parameterised table covers the matching order, capture groups, letter
 * case and invalid input, with a fresh alias object for each row. Separate tests cover an
 * expression that would run far too long and JSON that holds no object.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "colour/InkAlias.h"

namespace vel {
namespace {

struct AliasCase {
  const char* what;
  const char* aliases;  // JSON object, keys in stored order
  const char* name;
  const char* expected;
};

class InkAliasTable : public testing::TestWithParam<AliasCase> {};

TEST_P(InkAliasTable, Resolves) {
  const AliasCase& c = GetParam();
  const TInkAliases aliases(TJson::parse(c.aliases));
  EXPECT_EQ(aliases.Resolve(c.name), c.expected) << c.what;
}

// The j delimiter is needed because patterns such as "b(.*)" contain a bracket and quote that
// would end a plain raw string. JSON turns each double backslash into one. Row "za" would give
// "second" if the keys were sorted. With "pms185" the group captures 185, which fills the template
// to "Pantone 185 C".
INSTANTIATE_TEST_SUITE_P(
    Aliases, InkAliasTable,
    testing::Values(
        AliasCase{"no alias: the name itself", R"j({})j", "Pantone 185 C", "Pantone 185 C"},
        AliasCase{"no alias, a process ink in capitals is lower-cased", R"j({})j", "CYAN", "cyan"},
        AliasCase{"exact key", R"j({"Proc Cyan": "cyan"})j", "Proc Cyan", "cyan"},
        AliasCase{"an expression matches anywhere, without case", R"j({"cyan": "cyan"})j", "Process CYAN 2", "cyan"},
        AliasCase{"an earlier expression beats a later exact key",
                  R"j({"^K": "black", "Kaltweiss": "Kaltweiss Spot"})j", "Kaltweiss", "black"},
        AliasCase{"keys are tried in stored order", R"j({"z": "first", "a": "second"})j", "za", "first"},
        AliasCase{"capture group in place of \\1", R"j({"^PMS ?(\\d+)": "Pantone \\1 C"})j", "pms185", "Pantone 185 C"},
        AliasCase{"two groups, each at its first place only", R"j({"(\\w+)-(\\w+)": "\\2 \\1 \\1"})j", "red-blue",
                  "blue red \\1"},
        AliasCase{"captured text is not searched again", R"j({"a(.*)b(.*)": "\\1|\\2"})j", "a\\2bX", "\\2|X"},
        AliasCase{"a resolved Black in any case becomes black", R"j({"schwarz": "BLACK"})j", "Schwarz", "black"},
        AliasCase{"a spot name keeps its case", R"j({"185": "Pantone 185 C"})j", "P185", "Pantone 185 C"},
        AliasCase{"an invalid expression is skipped, later keys still work",
                  R"j({"Gold (": "never", "Gold": "Gold 871"})j", "Gold metallic", "Gold 871"},
        AliasCase{"an invalid expression still counts by equality", R"j({"Gold (": "Gold 871"})j", "Gold (",
                  "Gold 871"},
        AliasCase{"a name that is not UTF-8 matches no expression", R"j({"Gr.n": "green"})j", "Gr\xfcn", "Gr\xfcn"},
        AliasCase{"UTF-8 names match caselessly", R"j({"grün": "Grün 354"})j", "GRÜN", "Grün 354"},
        AliasCase{"a value that is not text resolves to empty", R"j({"cyan": 5})j", "cyan", ""}));

TEST(InkAliases, PatternBeyondTheMatchLimitsIsNoMatchAndReturnsQuickly) {
  const TInkAliases aliases(TJson::parse(R"j({"^(a+)+$": "never", "a": "plain"})j"));
  // A steady clock cannot jump when the system time is set, so the measured span stays valid.
  const auto start = std::chrono::steady_clock::now();
  // The nested quantifier backtracks exponentially on this name; the limits
  // stop it, so the next key decides.
  EXPECT_EQ(aliases.Resolve(std::string(40, 'a') + "!"), "plain");
  // Five seconds leaves room for slow machines, yet trying the roughly 2^39 ways to split 40
  // letters would far exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(InkAliases, NotAnObjectMeansNoAliases) {
  // An array and a null value both count as an empty table. Process inks are still lower-cased,
  // while "Varnish" keeps its capital.
  EXPECT_EQ(TInkAliases(TJson::array()).Resolve("Yellow"), "yellow");
  EXPECT_EQ(TInkAliases(TJson()).Resolve("Varnish"), "Varnish");
}

}  // namespace
}  // namespace vel
