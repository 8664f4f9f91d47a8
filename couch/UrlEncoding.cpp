/*
 * Percent-encodes URL text byte by byte and tests whether one URL lies under another. The two
 * encoders share the test for bytes that stay and the writer of escapes, but differ in how they
 * treat blanks, percent signs and URL delimiters. The root test splits both URLs into lower-case
 * scheme, lower-case authority with a port, and path, then compares part by part; the path keeps
 * its case.
 */
#include "couch/UrlEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vel {

namespace {

const char kHex[] = "0123456789ABCDEF";

// The high four bits pick the first digit and the low four the second, so '/' (0x2F) becomes
// "%2F". The unsigned type keeps both indexes within 0 to 15.
void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || std::strchr("!'()*-._~", c) != nullptr;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

struct UrlParts {
  std::string scheme, authority, path;
};

// Splits "scheme://authority/path?query" (the query and fragment are dropped);
// the authority gets its scheme's default port and loses any user info.
bool SplitUrl(std::string_view url, UrlParts& parts) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  parts.scheme = Lower(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  auto pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  parts.authority = Lower(authority);
  if (parts.authority.empty()) return false;
  const size_t bracket = parts.authority.rfind(']');  // an IPv6 address holds colons
  // The search for a port colon starts at the closing bracket, so "[::1]" counts as having no port
  // and "[::1]:5984" as having one.
  const bool hasPort =
      parts.authority.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  if (!hasPort) parts.authority += parts.scheme == "https" ? ":443" : ":80";
  // substr would throw for npos, so a URL that ends after its authority gets "/" here.
  std::string_view path = pathStart == std::string_view::npos ? std::string_view("/") : rest.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  parts.path = path.empty() ? "/" : std::string(path);
  return true;
}

}  // namespace

// A percent sign is escaped too, so encoding a text twice changes it again: "%20" becomes "%2520".
std::string EncodeUrlComponent(std::string_view text, bool queryValue) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (IsUnreserved(c))
      out += static_cast<char>(c);
    else if (c == ' ' && queryValue)
      out += '+';
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string EncodeWholeUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size() + 16);
  for (size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // Only a percent sign with two hex digits after it is kept; the digits then pass as ordinary
    // characters. In "100%" the sign becomes "%25".
    if (c == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2])))
      out += '%';
    else if (IsUnreserved(c) || (c != 0 && std::strchr(":/?#[]@$&+,;=", c) != nullptr))
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
  return out;
}

bool IsUnderRoot(std::string_view url, std::string_view root) {
  UrlParts u, r;
  if (!SplitUrl(url, u) || !SplitUrl(root, r)) return false;
  if (u.scheme != r.scheme || u.authority != r.authority) return false;
  std::string rootPath = r.path;
  // The closing slash makes the match stop at a path segment: root "/db" becomes "/db/", which
  // matches "/db/x" but not "/dbother".
  if (rootPath.back() != '/') rootPath += '/';
  std::string urlPath = u.path;
  // The root itself, written without its closing slash, also counts as under it.
  if (urlPath.back() != '/' && urlPath + "/" == rootPath) return true;
  // A path that climbs out of the root ("..") is not under it.
  if (urlPath.find("/..") != std::string::npos || urlPath.find("%2e") != std::string::npos ||
      urlPath.find("%2E") != std::string::npos)
    return false;
  return urlPath.compare(0, rootPath.size(), rootPath) == 0;
}

}  // namespace vel
