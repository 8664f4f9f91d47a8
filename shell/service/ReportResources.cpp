#include "shell/service/ReportResources.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/EmbeddedResources.h"
#include "common/Str.h"

namespace vel {

int TReportResources::Install(const std::string& documentsZQ) {
  int written = 0;
  for (const char* name : {"en.json", "help_move.json"}) {
    const auto resource = FindEmbeddedResource(std::string("lang/") + name);
    if (!resource) throw std::logic_error(std::string("The file ") + name + " is not among the resources");
    const std::filesystem::path target = std::filesystem::path(documentsZQ) / "lang" / name;
    std::error_code error;
    if (std::filesystem::exists(target, error) || error) continue;
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path temporary = target.string() + ".new";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << *resource;
      if (!out.flush()) throw EGeneralError("Cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, target);
    ++written;
  }
  return written;
}

}  // namespace vel
