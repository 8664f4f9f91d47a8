#pragma once
// The SVF sheet template and the JMF message template, compiled into the
// library, and the filling of their "#Name#" placeholders.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel::qdc {

// The templates with CR LF line ends (the file's last line end dropped).
const std::string& SheetTemplate();
const std::string& JmfTemplate();

class TemplateValues {
 public:
  void Set(std::string_view placeholder, std::string value);
  // Replaces every known "#Name#" of the template in one pass; a value is
  // never searched for placeholders itself. Unknown names stay as written.
  std::string Fill(std::string_view templ) const;
  // The same, appended to out, up to the first place of the placeholder stop
  // (a name without its "#", set or not). Gives the rest of the template
  // after that place, or nothing when the template has none (then all of it
  // was appended). Lets a caller write a long value straight into out.
  std::optional<std::string_view> FillUntil(std::string_view templ, std::string_view stop, std::string& out) const;

 private:
  const std::string* Find(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace vel::qdc
