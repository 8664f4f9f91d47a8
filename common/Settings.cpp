/*
 * Loads the installation's settings and shares them as immutable snapshots. Load starts from the
 * defaults, overlays the usable members of the JSON file and lastly the passwords from the
 * environment. Get hands out the current snapshot, while Set and Reload swap in another under the
 * mutex; a caller still holding the old one keeps reading consistent values and must call Get
 * again to see the change.
 */
#include "common/Settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace vel {

namespace {

// Never destroyed: a task thread still ending while the process exits reads
// the settings after the exit handlers ran.
std::mutex& gMutex = *new std::mutex;
std::shared_ptr<const SystemSettings>& gSettings = *new std::shared_ptr<const SystemSettings>;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A password given in the environment is taken out of it when first read, so
// that no child process (the web processes, the renderer, helper programs)
// inherits it; later reloads keep the value taken.
std::string TakeSecretFromEnv(const char* name) {
  static std::mutex mutex;
  static std::map<std::string, std::string> taken;
  std::lock_guard lock(mutex);
  // A variable set again later replaces the value kept from before.
  if (const char* v = std::getenv(name)) {
    taken[name] = v;
    ::unsetenv(name);
  }
  const auto it = taken.find(name);
  return it == taken.end() ? std::string() : it->second;
}

SystemSettings Load() {
  SystemSettings s;
  std::ifstream in(TSettings::FilePath());
  if (in) {
    // Malformed JSON yields a discarded value instead of an exception; it is no object, so the
    // defaults stay in force.
    const auto j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (j.is_object()) {
      auto text = [&](const char* key, std::string& field) {
        if (auto it = j.find(key); it != j.end() && it->is_string()) field = it->get<std::string>();
      };
      text("database_password", s.databasePassword);
      text("default_user_password", s.defaultUserPassword);
      text("database_url", s.databaseUrl);
      text("database_data_folder", s.databaseDataFolder);
      auto seconds = [&](const char* key, int& field) {
        // The range is tested on the double before the cast, so a huge number cannot overflow the
        // int. 90.7 becomes 90, while 0.5 or 100000 leaves the default.
        if (auto it = j.find(key); it != j.end() && it->is_number() && it->get<double>() >= 1 &&
                                   it->get<double>() <= 86400)
          field = static_cast<int>(it->get<double>());
      };
      seconds("database_request_seconds", s.databaseRequestSeconds);
      seconds("database_long_request_seconds", s.databaseLongRequestSeconds);
      seconds("database_main_loop_request_seconds", s.databaseMainLoopRequestSeconds);
      text("on_screen_keyboard", s.onScreenKeyboard);
      // Unlike the limits above, a value too large is capped, not ignored: 1000000 becomes 604800,
      // one week.
      if (auto it = j.find("empty_scan_limit_seconds"); it != j.end() && it->is_number_integer() && *it > 0)
        s.emptyScanLimitSeconds = std::min<std::int64_t>(it->get<std::int64_t>(), 7 * 24 * 3600);
      text("mail_password", s.mailPassword);
      if (auto it = j.find("database_start_command"); it != j.end() && it->is_array())
        for (const auto& a : *it)
          if (a.is_string()) s.databaseStartCommand.push_back(a.get<std::string>());
    }
  }
  // This comes after the file so that the environment wins; an empty variable overrides nothing.
  if (auto v = TakeSecretFromEnv("VELMORA_DB_PASSWORD"); !v.empty()) s.databasePassword = v;
  if (auto v = TakeSecretFromEnv("VELMORA_DEFAULT_USER_PASSWORD"); !v.empty()) s.defaultUserPassword = v;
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
  // Loading under the lock lets simultaneous first callers share one load.
  if (!gSettings) gSettings = std::make_shared<const SystemSettings>(Load());
  return gSettings;
}

void TSettings::Set(SystemSettings settings) {
  std::lock_guard lock(gMutex);
  gSettings = std::make_shared<const SystemSettings>(std::move(settings));
}

void TSettings::Reload() {
  // The file is read before the lock is taken, so callers of Get do not wait for the disk.
  auto fresh = std::make_shared<const SystemSettings>(Load());
  std::lock_guard lock(gMutex);
  gSettings = std::move(fresh);
}

}  // namespace vel
