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
// "database_data_folder", "database_start_command" (an array: program and
// arguments) and the time limits of database requests in seconds:
// "database_request_seconds" (any request), "database_long_request_seconds"
// (view, list and bulk requests, which may build an index first) and
// "database_main_loop_request_seconds" (every request made on the main loop,
// so that a stalled server cannot freeze the window for long), and
// "on_screen_keyboard" (the keyboard program) and "empty_scan_limit_seconds"
// (a hot-folder file empty this long is refused) and "mail_password" (the mail
// server's log-in; the report configuration in the database keeps the other
// mail settings). The environment variables VELMORA_DB_PASSWORD and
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
  int databaseRequestSeconds = 30;
  int databaseLongRequestSeconds = 600;
  int databaseMainLoopRequestSeconds = 10;
  std::string onScreenKeyboard = "onboard";       // looked up in PATH without a "/"; empty: none
  int emptyScanLimitSeconds = 300;  // a hot-folder file empty this long is refused
  std::string mailPassword;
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
