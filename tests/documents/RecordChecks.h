#pragma once
// Checks shared by the record round-trip tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/JsonMapping.h"

namespace vel::test {

inline std::vector<std::string> MemberKeys(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.items()) keys.push_back(member.key());
  return keys;
}

// The written document starts with `first`, ends with `last` and has `count`
// members.
inline void ExpectMemberOrder(const ordered_json& written, const std::vector<std::string>& first,
                              const std::string& last, std::size_t count) {
  const auto keys = MemberKeys(written);
  ASSERT_GE(keys.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + static_cast<long>(first.size())), first);
  EXPECT_EQ(keys.back(), last);
  EXPECT_EQ(keys.size(), count);
}

// Writing what was read back gives the same document again.
template <MappedRecord R>
void ExpectStableRoundTrip(const ordered_json& written) {
  EXPECT_EQ(ToJson(FromJson<R>(written)), written);
}

}  // namespace vel::test
