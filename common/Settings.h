#pragma once
// Settings of this installation that are not kept in the database: the
// password of the database account "velmora", the password that user creation
// and log-in use when none is given, and how the local database server is
// reached and started.
//
// They are read once from the settings file
//   $VELMORA_SETTINGS, else $XDG_CONFIG_HOME/ZQ/VelmoraReport/settings.json
//   (XDG_CONFIG_HOME defaults to ~/.config)
// with members "database_password", "default_user_password", "database_url",
// "database_data_folder" and "database_start_command" (an array: program and
// arguments). The environment variables VELMORA_DB_PASSWORD and
// VELMORA_DEFAULT_USER_PASSWORD override the two passwords. No password has a
// value built into the program.
#include <memory>
#include <string>
#include <vector>

namespace vel {

struct SystemSettings {
  std::string databaseUser = "velmora";
  std::string databasePassword;
  std::string defaultUserPassword;
  std::string databaseUrl = "http://127.0.0.1:5984/";
  std::string databaseDataFolder;              // empty: not configured
  std::vector<std::string> databaseStartCommand;  // empty: the development launcher
};

class TSettings {
 public:
  // The settings in force (loaded at first use). Safe from any thread.
  static std::shared_ptr<const SystemSettings> Get();
  // Replaces the settings in force (tests, and the program after it changed
  // the file).
  static void Set(SystemSettings settings);
  // Reads the settings file and the environment again.
  static void Reload();
  // The settings file's path.
  static std::string FilePath();
};

}  // namespace vel
