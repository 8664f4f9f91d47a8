#pragma once
// The conversion library's own small XML reader: one pass, no validation, no
// namespaces, lenient about an element left open at the end of the text.
// A backslash makes the next character literal and is dropped from names and
// values; the five standard references are decoded in values.
//
// Names and values are views: into the loaded text where it holds them as
// they read, else into text the node keeps (escapes removed, references
// decoded). The loaded text must therefore outlive the tree, or at least its
// next Load or Clear.
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel::qdc {

class XmlNode;

struct XmlAttribute {
  std::string_view name;
  std::string_view value;
  XmlNode* owner = nullptr;
};

enum XmlNodeKind : int32_t {
  kXmlElement = 0,
  kXmlProcessingInstruction = 1,
  kXmlComment = 2,
  kXmlCData = 3,
  kXmlDocument = 4,
};

// Reading settings and the record of the first error met.
struct XmlParseInfo {
  bool trimValues = false;
  bool decodeEntities = true;
  char escapeChar = '\\';
  bool tolerateWrongEndTags = false;
  // Limits that keep any input from exhausting the stack or the memory.
  std::size_t maxDepth = 256;
  std::size_t maxInputSize = 8 * 1024 * 1024;

  bool errorFlag = false;
  std::size_t errorPosition = 0;
  int errorCode = 0;
  std::string errorText;

  // Records the error unless one is recorded already.
  void SetError(std::size_t position, int code, std::string text);
};

class XmlNode {
 public:
  std::string_view name;
  std::string_view value;
  XmlNode* parent = nullptr;
  std::vector<std::unique_ptr<XmlNode>> children;
  std::vector<XmlAttribute> attributes;
  int32_t kind = kXmlElement;
  XmlNode* document = nullptr;

  XmlNode() = default;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // Loads this node from text at position; the position after what was
  // consumed, or nothing on failure (the error goes to info).
  std::optional<std::size_t> Load(std::string_view text, std::size_t position, XmlParseInfo& info);

  // First descendant of that name, depth-first in document order.
  const XmlNode* FindElement(std::string_view elementName) const;
  // The index-th child (counted per parent, subtrees searched after each
  // child) of that name that has the attribute, and whose attribute equals
  // attributeValue when one is given.
  const XmlNode* FindElementByAttribute(std::string_view elementName, std::string_view attributeName,
                                        std::optional<std::string_view> attributeValue, int index) const;
  const XmlAttribute* FindAttribute(std::string_view attributeName) const;
  // The attribute's value, "" when absent.
  std::string_view GetAttributeValue(std::string_view attributeName) const;
  std::size_t ChildCount() const { return children.size(); }
  // Text content with the five special characters written as references.
  std::string GetText() const;
  // Text content as read (references decoded).
  std::string GetDecodedText() const;
  void Clear();

 private:
  std::optional<std::size_t> LoadNode(std::string_view text, std::size_t pos, XmlParseInfo& info,
                                      std::size_t depth, std::vector<XmlAttribute>& scratch);
  // Reads the attributes into scratch (emptied first) and hands them to the
  // node at the end, so that the node's list is allocated once.
  std::optional<std::size_t> LoadAttributes(std::string_view text, std::size_t pos, XmlParseInfo& info,
                                            std::vector<XmlAttribute>& scratch);
  std::optional<std::size_t> LoadProcessingInstruction(std::string_view text, std::size_t pos,
                                                       XmlParseInfo& info);
  // A name or value as read: escapes removed, references decoded.
  // mayBeEscaped false: the caller knows that raw holds no escape character.
  std::string_view ReadValue(std::string_view raw, const XmlParseInfo& info, bool mayBeEscaped = true);
  std::string_view ReadName(std::string_view raw, const XmlParseInfo& info);
  // Keeps text in the node; the view stays valid until the next Clear.
  std::string_view Keep(std::string text);
  void AppendText(std::string& out, bool encode) const;

  std::forward_list<std::string> kept_;
};

}  // namespace vel::qdc
