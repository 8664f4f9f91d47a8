// Named parameter values convert to the kind a task reads, or fail with the
// kit's own texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tasks/TaskValue.h"

namespace vel {
namespace {

// An empty value converts to every kind: "", 0, false and 0.0. Texts convert only if they fit as a
// whole, so "1.5" raises as an integer instead of being cut to 1. Numbers follow the same rule,
// 2.25 being neither an integer nor a boolean, and a boolean reads as 0 but not as a real.
TEST(TaskValueTest, Conversions) {
  struct Case {
    TTaskValue value;
    std::string text;
    std::optional<std::int64_t> integer;  // nothing: raises
    std::optional<bool> boolean;
    std::optional<double> real;
  } cases[] = {
      {TTaskValue(), "", 0, false, 0.0},
      {TTaskValue("42"), "42", 42, true, 42.0},
      {TTaskValue("True"), "True", std::nullopt, true, std::nullopt},
      {TTaskValue("1.5"), "1.5", std::nullopt, std::nullopt, 1.5},
      {TTaskValue("{\"a\":1}"), "{\"a\":1}", std::nullopt, std::nullopt, std::nullopt},
      {TTaskValue(std::int64_t{-7}), "-7", -7, true, -7.0},
      {TTaskValue(false), "False", 0, false, std::nullopt},
      {TTaskValue(2.25), "2.25", std::nullopt, std::nullopt, 2.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.AsString(), c.text);
    if (c.integer) {
      EXPECT_EQ(c.value.AsInt64(), *c.integer);
    } else {
      try {
        c.value.AsInt64();
        // Records a failure without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "no failure";
      } catch (const ETaskValueError& e) {
        // The text is compared literally because callers may pass it on to the owner.
        EXPECT_STREQ(e.what(), "TOmniValue cannot be converted to int64");
      }
    }
    if (c.boolean) {
      EXPECT_EQ(c.value.AsBoolean(), *c.boolean);
    } else {
      try {
        c.value.AsBoolean();
        ADD_FAILURE() << "no failure";
      } catch (const ETaskValueError& e) {
        EXPECT_STREQ(e.what(), "TOmniValue cannot be converted to boolean");
      }
    }
    if (c.real) {
      EXPECT_DOUBLE_EQ(c.value.AsDouble(), *c.real);
    } else {
      // For reals the kind of exception is checked, not its text.
      EXPECT_THROW(c.value.AsDouble(), ETaskValueError);
    }
  }
}

}  // namespace
}  // namespace vel
