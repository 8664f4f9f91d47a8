// Reading a task's status message: what the handlers of every command family
// see, including answers a task should never give.
#include <gtest/gtest.h>

#include <string>

#include "shell/service/TaskStatus.h"

namespace vel {
namespace {

TEST(TaskStatus, ReadsMessages) {
  struct TCase {
    const char* message;
    bool error;
    bool done;
    const char* failureText;
  };
  const TCase cases[] = {
      {R"({"status":"done"})", false, true, "done"},
      {R"({"status":"Importing","progress":3})", false, false, "Importing"},
      {R"({"status":"Database unreachable","error":true})", true, false, "Database unreachable"},
      // A failure without a text shows its whole status.
      {R"({"error":true,"code":7})", true, false, R"({"error":true,"code":7})"},
      // Only a true boolean is a failure.
      {R"({"status":"done","error":false})", false, true, "done"},
      {R"({"status":"done","error":"yes"})", false, true, "done"},
      // Text that is no JSON is a failed answer, never a crash.
      {"not json {", true, false, "Invalid task answer"},
      {"", true, false, "Invalid task answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TJson status = ParseTaskStatus(c.message);
    EXPECT_EQ(IsTaskError(status), c.error);
    EXPECT_EQ(IsTaskDone(status), c.done);
    EXPECT_EQ(TaskFailureText(status), c.failureText);
  }
}

TEST(TaskStatus, NonObjectStatusIsNeitherErrorNorDone) {
  for (const char* message : {"[1,2]", "\"done\"", "42", "null"}) {
    SCOPED_TRACE(message);
    const TJson status = ParseTaskStatus(message);
    EXPECT_FALSE(IsTaskError(status));
    EXPECT_FALSE(IsTaskDone(status));
  }
}

}  // namespace
}  // namespace vel
