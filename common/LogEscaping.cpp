/*
 * Puts an escaping step in front of spdlog's pattern formatter. The formatter scans each payload
 * first: a message with nothing to escape goes straight to the inner formatter, and another is
 * escaped into a temporary string and formatted from a copy of the message. Only the payload is
 * escaped, not what the pattern itself adds.
 */
#include "common/LogEscaping.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

namespace vel {

namespace {

class TEscapingFormatter : public spdlog::formatter {
 public:
  explicit TEscapingFormatter(const std::string& pattern)
      : pattern_(pattern), inner_(std::make_unique<spdlog::pattern_formatter>(pattern)) {}

  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    if (!NeedsEscape(payload)) {
      inner_->format(msg, dest);
      return;
    }
    const std::string escaped = EscapeLogText(payload);
    // The copy's payload is only a view, so the escaped string has to live until the inner format
    // call returns.
    spdlog::details::log_msg copy = msg;
    copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
    inner_->format(copy, dest);
    // The colour sinks read the coloured range from the message they were given.
    msg.color_range_start = copy.color_range_start;
    msg.color_range_end = copy.color_range_end;
  }

  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<TEscapingFormatter>(pattern_);
  }

 private:
  // This test has to name the same characters that EscapeLogText changes; one missing here would
  // reach the log unescaped.
  static bool NeedsEscape(std::string_view text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return true;
    return false;
  }

  std::string pattern_;
  std::unique_ptr<spdlog::pattern_formatter> inner_;
};

}  // namespace

std::string EscapeLogText(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The unsigned value keeps UTF-8 bytes from counting as negative and so below 0x20. Byte 0x1b
    // splits into 1 and 11, giving "\x1b".
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::unique_ptr<spdlog::formatter> MakeEscapingLogFormatter(const std::string& pattern) {
  return std::make_unique<TEscapingFormatter>(pattern);
}

void EscapeLogMessages() { spdlog::set_formatter(MakeEscapingLogFormatter()); }

}  // namespace vel
