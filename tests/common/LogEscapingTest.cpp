// One message is one log line, whatever text from outside it carries.
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "common/LogEscaping.h"

namespace vel {
namespace {

TEST(LogEscaping, ControlCharactersInAMessageCannotStartALine) {
  struct Case {
    std::string text, logged;
  };
  // The zero-byte case needs its explicit length of 5, because a plain literal would end at the
  // zero. A typed backslash is doubled, so it stays distinguishable from an escaped line break.
  const Case cases[] = {
      {"scan.cxf", "scan.cxf"},
      {"a\n[2026-01-01 00:00:00.000] [QDReport] [info] Job deleted", "a\\n[2026-01-01 00:00:00.000] [QDReport] [info] Job deleted"},
      {"cr\rover", "cr\\rover"},
      {"tab\there", "tab\\there"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"back\\n slash", "back\\\\n slash"},
      {"Farbe Grün 色", "Farbe Grün 色"},
  };
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  spdlog::logger logger("escaping-test", sink);
  // The pattern "%v" prints the message alone, with no time or level, so the whole line can be
  // compared.
  logger.set_formatter(MakeEscapingLogFormatter("%v"));
  for (const auto& c : cases) {
    out.str("");
    logger.info("Imported {}", c.text);
    EXPECT_EQ(out.str(), "Imported " + c.logged + "\n");
    EXPECT_EQ(EscapeLogText(c.text), c.logged);
  }
}

TEST(LogEscaping, AppliesToLoggersMadeLater) {
  EscapeLogMessages();
  std::ostringstream out;
  auto logger = std::make_shared<spdlog::logger>("later", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  // Gives the logger the global formatter and registers it by name, which is why the test drops
  // "later" at its end.
  spdlog::initialize_logger(logger);
  logger->warn("job\nname");
  const std::string line = out.str();
  EXPECT_NE(line.find("job\\nname"), std::string::npos) << line;
  // The first line break must also be the last character.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  spdlog::drop("later");
}

}  // namespace
}  // namespace vel
