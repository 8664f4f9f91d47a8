#include "convert/XmlNode.h"

#include "convert/Text.h"
#include "convert/XmlEntities.h"

namespace vel::qdc {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t SkipBlanks(std::string_view t, std::size_t p) {
  while (p < t.size() && IsBlank(t[p])) ++p;
  return p;
}

// First position at or after p whose character satisfies stop, skipping the
// character after each escape character; npos when there is none.
template <typename Stop>
std::size_t FindUnescaped(std::string_view t, std::size_t p, char esc, Stop stop) {
  for (const std::size_t n = t.size(); p < n; ++p) {
    const char c = t[p];
    if (c == esc) {
      ++p;
      continue;
    }
    if (stop(c)) return p;
  }
  return npos;
}

std::size_t FindUnescapedText(std::string_view t, std::size_t p, std::string_view what, char esc) {
  while (p < t.size()) {
    if (t[p] == esc) {
      p += 2;
      continue;
    }
    if (t.substr(p, what.size()) == what) return p;
    ++p;
  }
  return npos;
}

std::string RemoveEscapes(std::string_view s, char esc) {
  if (s.find(esc) == npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == esc) {
      if (++i >= s.size()) break;
    }
    r += s[i];
  }
  return r;
}

std::string ReadValue(std::string_view raw, const XmlParseInfo& info) {
  std::string v = RemoveEscapes(raw, info.escapeChar);
  if (info.trimValues) v = std::string(Trim(v));
  if (info.decodeEntities) v = XmlEntityTable::Decode(v);
  return v;
}

}  // namespace

void XmlParseInfo::SetError(std::size_t position, int code, std::string text) {
  if (errorFlag) return;
  errorFlag = true;
  errorPosition = position;
  errorCode = code;
  errorText = std::move(text);
}

void XmlNode::Clear() {
  children.clear();
  attributes.clear();
  name.clear();
  value.clear();
}

std::optional<std::size_t> XmlNode::Load(std::string_view text, std::size_t position, XmlParseInfo& info) {
  if (text.size() > info.maxInputSize) {
    Clear();
    info.SetError(0, 6, "The document is too large.");
    return std::nullopt;
  }
  return LoadNode(text, position, info, 0);
}

std::optional<std::size_t> XmlNode::LoadNode(std::string_view text, std::size_t pos, XmlParseInfo& info,
                                             std::size_t depth) {
  Clear();
  const std::size_t n = text.size();
  pos = text.find('<', pos);
  if (pos == npos) return std::nullopt;
  if (pos + 1 < n && text[pos + 1] == '/') return pos;  // an end tag: the caller's
  if (depth > info.maxDepth) {
    info.SetError(pos, 5, "Elements are nested too deeply.");
    return std::nullopt;
  }

  // Processing instructions, comments and CDATA sections before the element.
  for (;;) {
    pos = SkipBlanks(text, pos);
    std::string_view rest = text.substr(pos);
    if (StartsWithNoCase(rest, "<?")) {
      auto after = LoadProcessingInstruction(text, pos, info);
      if (!after) return std::nullopt;
      pos = *after;
    } else if (StartsWithNoCase(rest, "<!--") || StartsWithNoCase(rest, "<![CDATA[")) {
      const bool comment = StartsWithNoCase(rest, "<!--");
      const std::size_t open = comment ? 4 : 9;
      const std::string_view close = comment ? "-->" : "]]>";
      std::size_t end = text.find(close, pos + open);
      std::size_t after = end == npos ? n : end + close.size();  // unterminated: runs to the end
      if (end == npos) end = n;
      auto node = std::make_unique<XmlNode>();
      node->kind = comment ? kXmlComment : kXmlCData;
      node->name = comment ? "#COMMENT" : "#CDATA";
      node->value = std::string(text.substr(pos + open, end - (pos + open)));
      node->document = document;
      if (parent) {
        node->parent = parent;
        parent->children.push_back(std::move(node));
        if (parent->kind != kXmlDocument) return after;  // this node stays nameless
      } else if (document) {
        node->parent = document;
        document->children.push_back(std::move(node));
      }
      pos = after;
    } else {
      break;
    }
    // Whatever follows the markup: the next tag.
    pos = text.find('<', pos);
    if (pos == npos) return n;
    if (pos + 1 < n && text[pos + 1] == '/') return pos;
  }

  // Element name and attributes.
  std::size_t nameEnd = text.find_first_of(" />\t\r\n", pos + 1);
  if (nameEnd == npos) nameEnd = n;
  name = RemoveEscapes(text.substr(pos + 1, nameEnd - pos - 1), info.escapeChar);
  auto afterAttributes = LoadAttributes(text, nameEnd, info);
  if (!afterAttributes) return std::nullopt;
  pos = *afterAttributes;
  if (pos >= n) return n;  // the text ended inside the start tag
  if (text[pos] == '/') {
    if (pos + 1 < n && text[pos + 1] == '>') return pos + 2;
    info.SetError(pos, 1, "Element must be closed.");
    return std::nullopt;
  }
  ++pos;  // past '>'

  auto readText = [&](std::size_t from) {
    std::size_t end = FindUnescaped(text, from, info.escapeChar, [](char c) { return c == '<'; });
    if (end == npos) end = n;
    value = ReadValue(text.substr(from, end - from), info);
    return end;
  };
  pos = readText(pos);

  while (pos < n) {
    if (text[pos] == '<' && pos + 1 < n && text[pos + 1] == '/') {
      std::size_t p = SkipBlanks(text, pos + 2);
      std::size_t e = p;
      while (e < n && !IsBlank(text[e]) && text[e] != '>') ++e;
      if (e >= n) {
        info.SetError(pos, 2, "it must be closed with </" + name + ">");
        return std::nullopt;
      }
      std::string endName = RemoveEscapes(text.substr(p, e - p), info.escapeChar);
      if (endName == name) return e + 1;
      info.SetError(pos, 3, "'<" + name + "> ... </" + endName + ">' is not wel-formed.");
      if (!info.tolerateWrongEndTags) return std::nullopt;
      pos = e + 1;
      continue;
    }
    if (text[pos] != '<') {
      if (Trim(value).empty()) {
        pos = readText(pos);
        continue;
      }
      pos = text.find('<', pos);
      if (pos == npos) break;  // only text left: the element ends with the text
    }
    auto child = std::make_unique<XmlNode>();
    child->parent = this;
    child->document = document;
    child->kind = kind;
    auto after = child->LoadNode(text, pos, info, depth + 1);
    if (!after) return std::nullopt;
    if (!child->name.empty()) children.push_back(std::move(child));
    pos = *after;
  }
  return n;
}

std::optional<std::size_t> XmlNode::LoadAttributes(std::string_view text, std::size_t pos, XmlParseInfo& info) {
  const std::size_t n = text.size();
  for (;;) {
    pos = SkipBlanks(text, pos);
    if (pos >= n || text[pos] == '>' || text[pos] == '/') return pos;
    std::size_t nameEnd = pos;
    while (nameEnd < n && !IsBlank(text[nameEnd]) && text[nameEnd] != '=') ++nameEnd;
    if (nameEnd >= n) {
      info.SetError(pos, 4, "<" + name + "> attribute has error ");
      return std::nullopt;
    }
    XmlAttribute& attribute = attributes.emplace_back();
    attribute.owner = this;
    attribute.name = RemoveEscapes(text.substr(pos, nameEnd - pos), info.escapeChar);
    std::size_t p = SkipBlanks(text, nameEnd);
    if (p < n && text[p] == '=') {
      p = SkipBlanks(text, p + 1);
      std::size_t start = p, end;
      if (p < n && (text[p] == '"' || text[p] == '\'')) {
        start = p + 1;
        const char quote = text[p];
        end = FindUnescaped(text, start, info.escapeChar, [quote](char c) { return c == quote; });
        if (end == npos) end = n;  // unterminated quote: runs to the end of the text
        pos = end < n ? end + 1 : n;
      } else {
        end = FindUnescaped(text, start, info.escapeChar, [](char c) { return c == '>' || IsBlank(c); });
        if (end == npos) end = n;
        pos = end;
      }
      attribute.value = ReadValue(text.substr(start, end - start), info);
    } else {
      pos = nameEnd;
    }
  }
}

std::optional<std::size_t> XmlNode::LoadProcessingInstruction(std::string_view text, std::size_t pos,
                                                              XmlParseInfo& info) {
  std::size_t end = FindUnescapedText(text, pos + 2, "?>", info.escapeChar);
  if (end == npos) return std::nullopt;
  if (document) {
    // Attributes are read from the instruction's own text, closed by ">".
    std::string inner(text.substr(pos, end - pos));
    inner += '>';
    auto node = std::make_unique<XmlNode>();
    node->kind = kXmlProcessingInstruction;
    node->parent = document;
    node->document = document;
    std::size_t nameEnd = inner.find_first_of(" \t\r\n\v\f?>", 2);
    node->name = inner.substr(2, nameEnd - 2);
    XmlParseInfo scratch = info;  // a malformed instruction keeps what was read
    (void)node->LoadAttributes(inner, nameEnd, scratch);
    document->children.push_back(std::move(node));
  }
  return end + 2;
}

const XmlNode* XmlNode::FindElement(std::string_view elementName) const {
  for (const auto& child : children) {
    if (child->name == elementName) return child.get();
    if (const XmlNode* found = child->FindElement(elementName)) return found;
  }
  return nullptr;
}

const XmlNode* XmlNode::FindElementByAttribute(std::string_view elementName, std::string_view attributeName,
                                               std::optional<std::string_view> attributeValue,
                                               int index) const {
  int count = 0;
  for (const auto& child : children) {
    if (child->name == elementName) {
      if (const XmlAttribute* a = child->FindAttribute(attributeName)) {
        if (count == index) {
          if (!attributeValue || a->value == *attributeValue) return child.get();
        } else {
          ++count;
        }
      }
    }
    if (const XmlNode* found = child->FindElementByAttribute(elementName, attributeName, attributeValue, index))
      return found;
  }
  return nullptr;
}

const XmlAttribute* XmlNode::FindAttribute(std::string_view attributeName) const {
  for (const auto& a : attributes)
    if (a.name == attributeName) return &a;
  return nullptr;
}

const std::string& XmlNode::GetAttributeValue(std::string_view attributeName) const {
  static const std::string empty;
  const XmlAttribute* a = FindAttribute(attributeName);
  return a ? a->value : empty;
}

void XmlNode::AppendText(std::string& out, bool encode) const {
  switch (kind) {
    case kXmlCData:
      out += value;
      return;
    case kXmlComment:
    case kXmlProcessingInstruction:
      return;
    case kXmlDocument:
      for (const auto& child : children) child->AppendText(out, encode);
      return;
    default:
      for (const auto& child : children) child->AppendText(out, encode);
      if (encode)
        AppendXmlEscaped(out, value);
      else
        out += value;
  }
}

std::string XmlNode::GetText() const {
  std::string r;
  AppendText(r, true);
  return r;
}

std::string XmlNode::GetDecodedText() const {
  std::string r;
  AppendText(r, false);
  return r;
}

}  // namespace vel::qdc
