/*
 * Builds a tree of nodes from a text by recursive descent and answers searches and text requests
 * on it. Load checks the size and starts LoadNode, which reads the markup before an element, its
 * name, attributes and text, and then calls itself for each child until the end tag. The readers
 * pass offsets into the same text: each takes a position and returns the one after what it
 * consumed, or nothing to stop the whole load. One XmlParseInfo and one attribute buffer are
 * shared by all levels of the recursion.
 */
#include "convert/XmlNode.h"

#include <cstring>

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

// Searches from up to but not including to, and returns a position in t, not relative to from.
// Needs from <= to; an empty range finds nothing.
std::size_t Find(std::string_view t, char c, std::size_t from, std::size_t to) {
  const void* hit = std::memchr(t.data() + from, c, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - t.data()) : npos;
}

// The same for one target character, by memchr: the next target and the next
// escape character are looked up in large steps. Each region of the text is
// searched once, however many escapes it holds. escaped tells whether an
// escape character came before the position found.
std::size_t FindUnescapedChar(std::string_view t, std::size_t p, char target, char esc, bool& escaped) {
  // FindUnescaped does not report escapes, so one is assumed; the caller then looks for itself.
  escaped = true;
  if (target == esc) return FindUnescaped(t, p, esc, [target](char c) { return c == target; });
  escaped = false;
  const std::size_t n = t.size();
  if (p >= n) return npos;
  std::size_t next = Find(t, target, p, n);
  while (p < n) {
    // With target " in the text a\"b" next is first 2; the escape at 1 moves p to 3, so 2 is
    // behind p and the search from 3 finds 4.
    if (next != npos && next < p) next = Find(t, target, p, n);  // that one was escaped
    // Looks no further than the next target: an escape beyond it cannot affect it.
    const std::size_t escape = Find(t, esc, p, next == npos ? n : next);
    if (escape == npos) return next;
    escaped = true;
    p = escape + 2;  // past the escape and the character it makes literal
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
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == esc) {
      // The character after an escape is copied without being tested, so a doubled escape leaves
      // one; a lone escape at the end is dropped.
      if (++i >= s.size()) break;
    }
    r += s[i];
  }
  return r;
}

}  // namespace

void XmlParseInfo::SetError(std::size_t position, int code, std::string text) {
  if (errorFlag) return;
  errorFlag = true;
  errorPosition = position;
  errorCode = code;
  errorText = std::move(text);
}

// Leaves kind, parent and document as they are: they are set on a child before its LoadNode, which
// begins with this call.
void XmlNode::Clear() {
  children.clear();
  attributes.clear();
  name = {};
  value = {};
  kept_.clear();
}

// A list, because its strings stay in place when others are added. In a vector, growth would move
// them and break views of short strings, whose characters lie inside the string object.
std::string_view XmlNode::Keep(std::string text) {
  kept_.push_front(std::move(text));
  return kept_.front();
}

std::string_view XmlNode::ReadName(std::string_view raw, const XmlParseInfo& info) {
  if (raw.find(info.escapeChar) == npos) return raw;
  return Keep(RemoveEscapes(raw, info.escapeChar));
}

// Allocates only when an escape or a "&" is present; otherwise the result is a view of raw.
// Escapes go first, so trimming and decoding see the text without them.
std::string_view XmlNode::ReadValue(std::string_view raw, const XmlParseInfo& info, bool mayBeEscaped) {
  const bool escaped = mayBeEscaped && raw.find(info.escapeChar) != npos;
  const bool referenced = info.decodeEntities && raw.find('&') != npos;
  if (!escaped && !referenced) return info.trimValues ? Trim(raw) : raw;  // the text as it stands
  std::string v = escaped ? RemoveEscapes(raw, info.escapeChar) : std::string(raw);
  if (info.trimValues) v = std::string(Trim(v));
  if (info.decodeEntities) v = XmlEntityTable::Decode(v);
  return Keep(std::move(v));
}

// The caller sets kind, parent and document beforehand: they decide where comments, CDATA sections
// and processing instructions are attached.
std::optional<std::size_t> XmlNode::Load(std::string_view text, std::size_t position, XmlParseInfo& info) {
  if (text.size() > info.maxInputSize) {
    Clear();
    info.SetError(0, 6, "The document is too large.");
    return std::nullopt;
  }
  // One buffer for the whole tree keeps its storage from element to element. This works because
  // LoadAttributes copies its content to the node before any child is read.
  std::vector<XmlAttribute> scratch;
  return LoadNode(text, position, info, 0, scratch);
}

// A returned position does not mean that an element was read: the node stays nameless when only a
// comment, an end tag or the end of the text was met. Callers test name for that.
std::optional<std::size_t> XmlNode::LoadNode(std::string_view text, std::size_t pos, XmlParseInfo& info,
                                             std::size_t depth, std::vector<XmlAttribute>& scratch) {
  Clear();
  const std::size_t n = text.size();
  pos = text.find('<', pos);
  // Fails without recording an error, so the missing result, not errorFlag, tells of the failure.
  if (pos == npos) return std::nullopt;
  if (pos + 1 < n && text[pos + 1] == '/') return pos;  // an end tag: the caller's
  // The node that Load was called on has depth 0, so with maxDepth 256 the depths 0 to 256 are
  // read and 257 is refused.
  if (depth > info.maxDepth) {
    info.SetError(pos, 5, "Elements are nested too deeply.");
    return std::nullopt;
  }

  // Processing instructions, comments and CDATA sections before the element.
  for (;;) {
    pos = SkipBlanks(text, pos);
    std::string_view rest = text.substr(pos);
    if (rest.size() < 2 || (rest[1] != '?' && rest[1] != '!')) break;  // a start tag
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
      // Taken as it stands: no trimming, escapes or references are handled in comments and CDATA
      // sections.
      node->value = text.substr(pos + open, end - (pos + open));
      node->document = document;
      if (parent) {
        node->parent = parent;
        parent->children.push_back(std::move(node));
        // Returning here lets the parent's loop read the text after the markup; going on to the
        // next tag would skip it.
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
  std::size_t nameEnd = pos + 1;
  while (nameEnd < n) {
    const char c = text[nameEnd];
    if (c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\r' || c == '\n') break;
    ++nameEnd;
  }
  name = ReadName(text.substr(pos + 1, nameEnd - pos - 1), info);
  auto afterAttributes = LoadAttributes(text, nameEnd, info, scratch);
  if (!afterAttributes) return std::nullopt;
  pos = *afterAttributes;
  // LoadAttributes stops only at ">", "/" or the end of the text, so after the two checks here the
  // character at pos is ">".
  if (pos >= n) return n;  // the text ended inside the start tag
  if (text[pos] == '/') {
    if (pos + 1 < n && text[pos + 1] == '>') return pos + 2;
    info.SetError(pos, 1, "Element must be closed.");
    return std::nullopt;
  }
  ++pos;  // past '>'

  auto readText = [&](std::size_t from) {
    bool escaped;
    std::size_t end = FindUnescapedChar(text, from, '<', info.escapeChar, escaped);
    if (end == npos) end = n;
    // Passing escaped on saves ReadValue a second search for escapes. Each call replaces the value
    // read before.
    value = ReadValue(text.substr(from, end - from), info, escaped);
    return end;
  };
  pos = readText(pos);

  while (pos < n) {
    if (text[pos] == '<' && pos + 1 < n && text[pos + 1] == '/') {
      std::size_t p = SkipBlanks(text, pos + 2);
      std::size_t e = p;
      while (e < n && !IsBlank(text[e]) && text[e] != '>') ++e;
      if (e >= n) {
        info.SetError(pos, 2, "it must be closed with </" + std::string(name) + ">");
        return std::nullopt;
      }
      std::string_view endName = text.substr(p, e - p);
      // Declared outside the if because endName may refer to it until the message below is built.
      std::string unescaped;
      if (endName.find(info.escapeChar) != npos) endName = unescaped = RemoveEscapes(endName, info.escapeChar);
      if (endName == name) return e + 1;
      info.SetError(pos, 3,
                    "'<" + std::string(name) + "> ... </" + std::string(endName) + ">' is not wel-formed.");
      if (!info.tolerateWrongEndTags) return std::nullopt;
      // A tolerated end tag is skipped and the element stays open: in <b></c></b> the </c> is
      // passed over and </b> closes b. The error stays recorded, so errorFlag can be set although
      // the load succeeds.
      pos = e + 1;
      continue;
    }
    if (text[pos] != '<') {
      // Later text is read only while the value is still blank: <a>x<b/>y</a> has the value x, and
      // y is passed over.
      if (Trim(value).empty()) {
        pos = readText(pos);
        continue;
      }
      pos = text.find('<', pos);
      if (pos == npos) break;  // only text left: the element ends with the text
    }
    auto child = std::make_unique<XmlNode>();
    // Must be set before LoadNode, which appends comments and CDATA sections straight to the
    // parent's children.
    child->parent = this;
    child->document = document;
    child->kind = kind;
    auto after = child->LoadNode(text, pos, info, depth + 1, scratch);
    if (!after) return std::nullopt;
    // Drops the child that only met a comment or an end tag. An end tag leaves pos where it is,
    // and the next round of this loop handles it.
    if (!child->name.empty()) children.push_back(std::move(child));
    pos = *after;
  }
  return n;
}

std::optional<std::size_t> XmlNode::LoadAttributes(std::string_view text, std::size_t pos, XmlParseInfo& info,
                                                   std::vector<XmlAttribute>& scratch) {
  scratch.clear();
  // What was read stays with the node, also when reading fails.
  auto handOver = [&] { attributes.assign(scratch.begin(), scratch.end()); };
  const std::size_t n = text.size();
  for (;;) {
    pos = SkipBlanks(text, pos);
    if (pos >= n || text[pos] == '>' || text[pos] == '/') {
      handOver();
      return pos;
    }
    std::size_t nameEnd = pos;
    bool nameEscaped = false;
    for (; nameEnd < n; ++nameEnd) {
      const char c = text[nameEnd];
      if (IsBlank(c) || c == '=') break;
      nameEscaped |= c == info.escapeChar;
    }
    if (nameEnd >= n) {
      handOver();
      info.SetError(pos, 4, "<" + std::string(name) + "> attribute has error ");
      return std::nullopt;
    }
    XmlAttribute& attribute = scratch.emplace_back();
    attribute.owner = this;
    // A view into scratch's text source, not into scratch itself, so it survives the buffer's
    // reuse.
    attribute.name = nameEscaped ? ReadName(text.substr(pos, nameEnd - pos), info) : text.substr(pos, nameEnd - pos);
    std::size_t p = SkipBlanks(text, nameEnd);
    if (p < n && text[p] == '=') {
      p = SkipBlanks(text, p + 1);
      std::size_t start = p, end;
      // Stays true for unquoted values, whose search does not report escapes; ReadValue then
      // checks.
      bool escaped = true;
      if (p < n && (text[p] == '"' || text[p] == '\'')) {
        start = p + 1;
        // Only the quote character that opened the value closes it, so "it's" is read whole.
        end = FindUnescapedChar(text, start, text[p], info.escapeChar, escaped);
        if (end == npos) end = n;  // unterminated quote: runs to the end of the text
        pos = end < n ? end + 1 : n;
      } else {
        end = FindUnescaped(text, start, info.escapeChar, [](char c) { return c == '>' || IsBlank(c); });
        if (end == npos) end = n;
        pos = end;
      }
      attribute.value = ReadValue(text.substr(start, end - start), info, escaped);
    } else {
      // No "=": the attribute keeps an empty value, and reading goes on right after its name.
      pos = nameEnd;
    }
  }
}

std::optional<std::size_t> XmlNode::LoadProcessingInstruction(std::string_view text, std::size_t pos,
                                                              XmlParseInfo& info) {
  std::size_t end = FindUnescapedText(text, pos + 2, "?>", info.escapeChar);
  if (end == npos) return std::nullopt;
  // Without a document there is no node to hold the instruction, so it is only skipped.
  if (document) {
    auto node = std::make_unique<XmlNode>();
    // Attributes are read from the instruction's own text, closed by ">";
    // the node keeps that text, which its name and attributes refer to.
    std::string own(text.substr(pos, end - pos));
    // Also guarantees that the search for the name's end succeeds: <?xml?> becomes <?xml>, where
    // nameEnd is 5 and the name is xml.
    own += '>';
    const std::string_view inner = node->Keep(std::move(own));
    node->kind = kXmlProcessingInstruction;
    node->parent = document;
    node->document = document;
    std::size_t nameEnd = inner.find_first_of(" \t\r\n\v\f?>", 2);
    node->name = inner.substr(2, nameEnd - 2);
    XmlParseInfo scratchInfo = info;  // a malformed instruction keeps what was read
    std::vector<XmlAttribute> scratch;
    (void)node->LoadAttributes(inner, nameEnd, scratchInfo, scratch);
    // Goes to the document even when the instruction stands inside an element, unlike a comment,
    // which goes to the parent.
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
        // Children counted before index is reached are not compared by value, and a mismatch at
        // index does not advance count, so later siblings are still tried. With index 1 and value
        // x, children holding x, y, x give the third.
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

// The first of several attributes with the same name wins.
const XmlAttribute* XmlNode::FindAttribute(std::string_view attributeName) const {
  const std::size_t size = attributeName.size();
  for (const auto& a : attributes) {
    // Length and first character first: most names differ there already.
    if (a.name.size() != size || (size && a.name[0] != attributeName[0])) continue;
    if (a.name == attributeName) return &a;
  }
  return nullptr;
}

// An absent attribute and an empty one look alike here; FindAttribute tells them apart.
std::string_view XmlNode::GetAttributeValue(std::string_view attributeName) const {
  const XmlAttribute* a = FindAttribute(attributeName);
  return a ? a->value : std::string_view();
}

void XmlNode::AppendText(std::string& out, bool encode) const {
  switch (kind) {
    case kXmlCData:
      // CDATA text is copied unencoded whatever encode says.
      out += value;
      return;
    case kXmlComment:
    case kXmlProcessingInstruction:
      return;
    case kXmlDocument:
      for (const auto& child : children) child->AppendText(out, encode);
      return;
    default:
      // The children's text comes before the node's own value.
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
