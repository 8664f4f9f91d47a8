/*
 * Checks UTF-8 validation, decoding and encoding, and the conversion from Windows-1252.
 */
#include <gtest/gtest.h>

#include "common/Encoding.h"

namespace {

TEST(Encoding, Utf8ValidityAndDecoding) {
  // The literal is split before "e" because a hex escape would take that letter as another digit.
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},           {"Gr\xC3\xBC\xC3\x9F" "e", true}, {"\xF0\x9F\x8E\xA8", true},
      {"\xC3", false},           {"\xC0\xAF", false},               {"\xE0\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},   // surrogate
      {"\xF5\x80\x80\x80", false}, {"ab\xFF", false},               {"\xE2\x82", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vel::IsValidUtf8(c.bytes), c.valid) << c.bytes;

  // A bad byte is consumed on its own, so a decoding loop always advances.
  const std::string mixed = "a\xFF\xC3\xA9\xE2\x82";
  // DecodeUtf8At moves pos forward itself. The cut-off E2 82 at the end gives two bad bytes, each
  // returned as its own value.
  std::size_t pos = 0;
  std::u32string seen;
  std::string flags;
  while (pos < mixed.size()) {
    bool valid = true;
    seen += vel::DecodeUtf8At(mixed, pos, valid);
    flags += valid ? 'v' : 'x';
  }
  EXPECT_EQ(seen, (std::u32string{U'a', 0xFF, 0xE9, 0xE2, 0x82}));
  EXPECT_EQ(flags, "vxvxx");

  std::string out;
  for (char32_t cp : {U'a', U'\u00e9', U'\u20ac', U'\U0001F3A8'}) vel::AppendUtf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA8");
  // 81 has no character in Windows-1252 and becomes U+0081.
  EXPECT_EQ(vel::Windows1252ToUtf8("\x80\x81\xE9"), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
}

}  // namespace
