/*
 * Supplies the two built-in templates with uniform line ends and replaces their placeholders with
 * values. Each template is converted on its first use and kept for the rest of the program, so
 * views into it stay valid. TemplateValues collects name and value pairs, and FillUntil copies a
 * template from left to right, putting in the values known at that moment; Fill is the same pass
 * without a stop.
 */
#include "convert/Templates.h"

#include <cstddef>

namespace vel::qdc {

// Generated from resources/templates at build time.
extern const char kSvfTemplate[];
// The extern is needed because a const at namespace scope is otherwise private to its source file.
extern const std::size_t kSvfTemplateSize;
extern const char kJmfTemplate[];
extern const std::size_t kJmfTemplateSize;

namespace {

// Dropping each CR and adding one before each LF gives the same result for LF and CR LF files.
// Only one final line end is removed.
std::string WithCrLf(std::string_view file) {
  std::string r;
  r.reserve(file.size() + file.size() / 16);
  for (char c : file) {
    if (c == '\r') continue;
    if (c == '\n') r += '\r';
    r += c;
  }
  if (r.size() >= 2 && r.compare(r.size() - 2, 2, "\r\n") == 0) r.resize(r.size() - 2);
  return r;
}

}  // namespace

const std::string& SheetTemplate() {
  static const std::string t = WithCrLf(std::string_view(kSvfTemplate, kSvfTemplateSize));
  return t;
}

const std::string& JmfTemplate() {
  static const std::string t = WithCrLf(std::string_view(kJmfTemplate, kJmfTemplateSize));
  return t;
}

void TemplateValues::Set(std::string_view placeholder, std::string value) {
  std::string_view name = placeholder;
  // Lets callers write "#Name#" or "Name" for the same entry.
  if (name.size() >= 2 && name.front() == '#' && name.back() == '#') name = name.substr(1, name.size() - 2);
  for (auto& [n, v] : values_) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(name), std::move(value));
}

// The pointer is valid only until the next Set, which may move or replace the entries.
const std::string* TemplateValues::Find(std::string_view name) const {
  for (const auto& [n, v] : values_)
    if (n == name) return &v;
  return nullptr;
}

std::optional<std::string_view> TemplateValues::FillUntil(std::string_view templ, std::string_view stop,
                                                          std::string& out) const {
  std::size_t i = 0;
  while (i < templ.size()) {
    std::size_t hash = templ.find('#', i);
    if (hash == std::string_view::npos) break;
    out.append(templ.substr(i, hash - i));
    std::size_t close = templ.find('#', hash + 1);
    if (close == std::string_view::npos) {
      out += '#';
      i = hash + 1;
      continue;
    }
    const std::string_view name = templ.substr(hash + 1, close - hash - 1);
    // Tested before the lookup, so the stop also works for a name that has a value.
    if (!stop.empty() && name == stop) return templ.substr(close + 1);
    if (const std::string* value = Find(name)) {
      out += *value;
      i = close + 1;
    } else {
      // Only the opening "#" is copied, since the closing one may open the next name: in "A#B
      // #Name#" the text "B " is unknown, yet "#Name#" is still found.
      out += '#';
      i = hash + 1;
    }
  }
  out.append(templ.substr(i));
  return std::nullopt;
}

std::string TemplateValues::Fill(std::string_view templ) const {
  std::size_t total = templ.size();
  for (const auto& nv : values_) total += nv.second.size();
  std::string out;
  out.reserve(total);
  FillUntil(templ, {}, out);
  return out;
}

}  // namespace vel::qdc
