#include "common/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace vel {

namespace {

std::mutex gMutex;
std::shared_ptr<const SystemSettings> gSettings;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

SystemSettings Load() {
  SystemSettings s;
  std::ifstream in(TSettings::FilePath());
  if (in) {
    const auto j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (j.is_object()) {
      auto text = [&](const char* key, std::string& field) {
        if (auto it = j.find(key); it != j.end() && it->is_string()) field = it->get<std::string>();
      };
      text("database_password", s.databasePassword);
      text("default_user_password", s.defaultUserPassword);
      text("database_url", s.databaseUrl);
      text("database_data_folder", s.databaseDataFolder);
      if (auto it = j.find("database_start_command"); it != j.end() && it->is_array())
        for (const auto& a : *it)
          if (a.is_string()) s.databaseStartCommand.push_back(a.get<std::string>());
    }
  }
  if (auto v = Env("VELMORA_DB_PASSWORD"); !v.empty()) s.databasePassword = v;
  if (auto v = Env("VELMORA_DEFAULT_USER_PASSWORD"); !v.empty()) s.defaultUserPassword = v;
  if (!s.databaseUrl.empty() && s.databaseUrl.back() != '/') s.databaseUrl += '/';
  return s;
}

}  // namespace

std::string TSettings::FilePath() {
  if (auto v = Env("VELMORA_SETTINGS"); !v.empty()) return v;
  std::string base = Env("XDG_CONFIG_HOME");
  if (base.empty()) base = Env("HOME") + "/.config";
  return base + "/ZQ/VelmoraReport/settings.json";
}

std::shared_ptr<const SystemSettings> TSettings::Get() {
  std::lock_guard lock(gMutex);
  if (!gSettings) gSettings = std::make_shared<const SystemSettings>(Load());
  return gSettings;
}

void TSettings::Set(SystemSettings settings) {
  std::lock_guard lock(gMutex);
  gSettings = std::make_shared<const SystemSettings>(std::move(settings));
}

void TSettings::Reload() {
  auto fresh = std::make_shared<const SystemSettings>(Load());
  std::lock_guard lock(gMutex);
  gSettings = std::move(fresh);
}

}  // namespace vel
