// Ink alias table on PCRE2: every key compiled once, matched with limits so
// that no pattern of the stored table can stall a scan.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "colour/InkAlias.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <new>

#include <spdlog/spdlog.h>

namespace vel {

namespace {

// Far above what an ink-name pattern needs; a pattern that needs more is
// treated as not matching.
constexpr uint32_t kMatchLimit = 100000;
constexpr uint32_t kDepthLimit = 1000;
constexpr uint32_t kHeapLimitKiB = 1024;

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Replaces the first occurrence of each placeholder \1 .. \n in the value by
// the text of its group. Text put in is not searched again, so a group that
// holds "\2" stays as it is.
std::string FillGroups(const std::string& value, std::string_view subject, const PCRE2_SIZE* ovector,
                       uint32_t groups) {
  struct TPiece {
    std::string text;
    bool literal;
  };
  std::vector<TPiece> pieces{{value, true}};
  for (uint32_t group = 1; group <= groups; ++group) {
    const std::string placeholder = "\\" + std::to_string(group);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].literal) continue;
      const std::size_t at = pieces[i].text.find(placeholder);
      if (at == std::string::npos) continue;
      std::string captured;
      const PCRE2_SIZE start = ovector[2 * group], end = ovector[2 * group + 1];
      if (start != PCRE2_UNSET && end != PCRE2_UNSET && end >= start) captured = subject.substr(start, end - start);
      std::string after = pieces[i].text.substr(at + placeholder.size());
      pieces[i].text.resize(at);
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    {TPiece{std::move(captured), false}, TPiece{std::move(after), true}});
      break;
    }
  }
  std::string result;
  for (const TPiece& piece : pieces) result += piece.text;
  return result;
}

}  // namespace

struct TInkAliases::TEntry {
  std::string key;
  std::string value;
  pcre2_code* code = nullptr;  // null when the key is no valid expression
  uint32_t groups = 0;
};

TInkAliases::TInkAliases(const TJson& aliases) {
  auto* context = pcre2_match_context_create(nullptr);
  if (!context) throw std::bad_alloc();
  pcre2_set_match_limit(context, kMatchLimit);
  pcre2_set_depth_limit(context, kDepthLimit);
  pcre2_set_heap_limit(context, kHeapLimitKiB);
  FMatchContext = context;
  if (!aliases.is_object()) return;
  FEntries.reserve(aliases.size());
  for (const auto& [key, value] : aliases.items()) {
    TEntry entry;
    entry.key = key;
    if (value.is_string()) entry.value = value.get<std::string>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    entry.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(key.data()), key.size(), PCRE2_CASELESS | PCRE2_UTF,
                               &error, &offset, nullptr);
    if (entry.code) {
      pcre2_pattern_info(entry.code, PCRE2_INFO_CAPTURECOUNT, &entry.groups);
    } else {
      std::array<PCRE2_UCHAR, 256> message{};
      pcre2_get_error_message(error, message.data(), message.size());
      spdlog::warn("Ink alias \"{}\" is no valid regular expression ({} at {}); only an equal name matches it", key,
                   reinterpret_cast<const char*>(message.data()), offset);
    }
    FEntries.push_back(std::move(entry));
  }
}

TInkAliases::~TInkAliases() {
  for (TEntry& entry : FEntries) pcre2_code_free(entry.code);
  pcre2_match_context_free(static_cast<pcre2_match_context*>(FMatchContext));
}

std::string TInkAliases::Resolve(std::string_view name) const {
  std::string result(name);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(nullptr, &pcre2_match_data_free);
  for (const TEntry& entry : FEntries) {
    if (entry.key == name) {
      result = entry.value;
      break;
    }
    if (!entry.code) continue;
    if (!data) {
      data.reset(pcre2_match_data_create(64, nullptr));
      if (!data) throw std::bad_alloc();
    }
    // A name that is not UTF-8, or a match beyond the limits, is no match.
    const int rc = pcre2_match(entry.code, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0, data.get(),
                               static_cast<pcre2_match_context*>(FMatchContext));
    if (rc < 0) continue;
    const uint32_t groups = std::min<uint32_t>(entry.groups, pcre2_get_ovector_count(data.get()) - 1);
    result = FillGroups(entry.value, name, pcre2_get_ovector_pointer(data.get()), groups);
    break;
  }
  const std::string lower = AsciiLower(result);
  if (lower == "black" || lower == "cyan" || lower == "magenta" || lower == "yellow") return lower;
  return result;
}

}  // namespace vel
