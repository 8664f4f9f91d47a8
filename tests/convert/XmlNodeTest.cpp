#include "convert/XmlNode.h"

#include <gtest/gtest.h>

#include <string>

namespace vel::qdc {
namespace {

struct Loaded {
  XmlNode root;
  XmlParseInfo info;
  bool ok = false;
};

std::unique_ptr<Loaded> Load(std::string_view text) {
  auto l = std::make_unique<Loaded>();
  l->ok = l->root.Load(text, 0, l->info).has_value();
  return l;
}

TEST(XmlNode, ReadsElementsAttributesAndText) {
  auto l = Load("<!-- scan --><ZQ_Scan a=\"x&amp;y\" b='trailing ' d c=bare>\n<Units>\n"
                "<Unit id=\"1\">cyan</Unit>\n<Unit>magenta</Unit>\n<Unit id=\"3\">a&amp;b</Unit>\n</Units>\n"
                "<Scan_Info><Group><Patch PatchNo=\"7\"/></Group></Scan_Info></ZQ_Scan>");
  ASSERT_TRUE(l->ok);
  const XmlNode& root = l->root;
  EXPECT_EQ(root.name, "ZQ_Scan");
  EXPECT_EQ(root.GetAttributeValue("a"), "x&y");
  EXPECT_EQ(root.GetAttributeValue("b"), "trailing ");  // values are not trimmed
  EXPECT_EQ(root.GetAttributeValue("c"), "bare");
  ASSERT_NE(root.FindAttribute("d"), nullptr);
  EXPECT_EQ(root.GetAttributeValue("d"), "");
  EXPECT_EQ(root.GetAttributeValue("missing"), "");
  EXPECT_EQ(root.ChildCount(), 2u);  // the leading comment is dropped

  const XmlNode* units = root.FindElement("Units");
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->ChildCount(), 3u);
  const XmlNode* third = units->FindElementByAttribute("Unit", "id", std::nullopt, 1);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetText(), "a&amp;b");
  EXPECT_EQ(third->GetDecodedText(), "a&b");
  // Only two Unit elements carry an id: index 2 finds none.
  EXPECT_EQ(units->FindElementByAttribute("Unit", "id", std::nullopt, 2), nullptr);
  EXPECT_EQ(units->FindElementByAttribute("Unit", "id", std::string_view("3"), 0), third);

  const XmlNode* patch = root.FindElement("Patch");  // two levels down
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->GetAttributeValue("PatchNo"), "7");
}

TEST(XmlNode, EntitiesEscapesCommentsAndCData) {
  auto l = Load("<a v=\"&amp &lt;x&gt; &quot;q&quot; &apos;\" w=\"say \\\"hi\\\"\">text<!--note--><![CDATA[<raw>]]></a>");
  ASSERT_TRUE(l->ok);
  EXPECT_EQ(l->root.GetAttributeValue("v"), "&amp <x> \"q\" '");  // no ";": not a reference
  EXPECT_EQ(l->root.GetAttributeValue("w"), "say \"hi\"");
  ASSERT_EQ(l->root.ChildCount(), 2u);
  EXPECT_EQ(l->root.children[0]->name, "#COMMENT");
  EXPECT_EQ(l->root.children[0]->value, "note");
  EXPECT_EQ(l->root.children[1]->name, "#CDATA");
  EXPECT_EQ(l->root.GetText(), "<raw>text");  // children first, then the own value
}

TEST(XmlNode, EscapedQuotesAndTextRunToTheUnescapedEnd) {
  struct Case {
    const char* text;
    const char* value;    // of attribute v
    const char* content;  // the element's text as read
  } cases[] = {
      {R"(<a v="a\\">x</a>)", R"(a\)", "x"},           // an escaped escape: the quote closes
      {R"(<a v="a\"b">x</a>)", R"(a"b)", "x"},         // the escaped quote is passed over
      {R"(<a v='\'\'\''>x\<y</a>)", "'''", "x<y"},     // three in a row; an escaped "<" in text
      {R"(<a v="\\\\\"">\&amp;</a>)", R"(\\")", "&"},  // escapes right before the quote
  };
  for (const Case& c : cases) {
    auto l = Load(c.text);
    ASSERT_TRUE(l->ok) << c.text;
    EXPECT_EQ(l->root.GetAttributeValue("v"), c.value) << c.text;
    EXPECT_EQ(l->root.GetDecodedText(), c.content) << c.text;
  }
}

TEST(XmlNode, FailuresCarryTheirCodes) {
  struct Case {
    const char* text;
    int code;  // 0: fails without an error record
  } cases[] = {
      {"no element at all", 0},
      {"<a><b></c></a>", 3},
      {"<a b", 4},
      {"<a/ >", 1},
      {"<a></a", 2},
  };
  for (const Case& c : cases) {
    auto l = Load(c.text);
    EXPECT_FALSE(l->ok) << c.text;
    EXPECT_EQ(l->info.errorCode, c.code) << c.text;
  }
}

TEST(XmlNode, FirstErrorStaysRecorded) {
  XmlParseInfo info;
  XmlNode node;
  EXPECT_FALSE(node.Load("<a><b></c></a>", 0, info));
  EXPECT_FALSE(node.Load("<a b", 0, info));
  EXPECT_EQ(info.errorCode, 3);
  EXPECT_EQ(info.errorText, "'<b> ... </c>' is not wel-formed.");
}

TEST(XmlNode, SurvivesHostileInput) {
  const std::string deep = std::string(100000, '<') + "a>";
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "<e>";
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"<a v=\"never closed", true},            // quote runs to the end
      {"<a><!-- never closed", true},           // comment runs to the end
      {"<a><![CDATA[ never closed", true},
      {"<a>open element with text", true},
      {"<a v=\"x\\", true},                      // escape as the very last character
      {"<a>\\", true},
      {"<\xff\xfe \x80=\"\xc3\">\xf0\x82</\xff\xfe>", true},
      {nested, false},                          // too deep
      {deep, true},  // one element with a strange name
      {"<", true},  // nameless: read as no element by the conversion
      {"<?xml never closed", false},
  };
  for (const Case& c : cases) {
    auto l = Load(c.text);
    EXPECT_EQ(l->ok, c.ok) << c.text.substr(0, 40);
  }
  auto l = Load("<a v=\"never closed");
  EXPECT_EQ(l->root.GetAttributeValue("v"), "never closed");
}

TEST(XmlNode, RefusesOversizedInput) {
  XmlParseInfo info;
  info.maxInputSize = 16;
  XmlNode node;
  EXPECT_FALSE(node.Load("<a>0123456789abcdef</a>", 0, info));
  EXPECT_EQ(info.errorCode, 6);
}

}  // namespace
}  // namespace vel::qdc
