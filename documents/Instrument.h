#pragma once
// The instrument document: one measuring device's kind, measurement
// conditions, key scanning direction and device options.
#include <cstdint>
#include <string>

#include "documents/JsonMapping.h"

namespace vel {

struct TInstrument {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "instrument"
  std::string name;
  std::string device_class;
  std::string serial;
  bool fixed_serial = false;
  std::string backing;
  std::string density_filter;
  bool colorimetric_polarization_filter = false;
  std::string colorimetric_white_reference;
  bool density_polarization_filter = false;
  std::string density_white_reference;
  std::string illuminant;
  std::string observer;
  bool spot_only = false;
  bool inline_only = false;
  bool paper_calibration_required = false;
  bool use_instrument_server = false;
  std::string instrument_server_path;
  bool quatro_v3 = false;
  std::string instrument_server_ip;
  std::string scanning_direction_front;
  std::string scanning_direction_back;
  std::string scan_mode;
  std::int32_t device_generation = 0;
  std::string gm_console;
  std::int32_t gics_combined_sides_delay_ms = 0;
  std::string gm_pilot_path;
  bool store_wp_after_scan = false;
  bool store_wp_after_paper_calibrate = false;
  bool send_wp_before_scan = false;
  bool send_wp_before_scan_spot = false;
  std::int32_t skip_after_wash = 0;
  std::int32_t skip_after_transfer = 0;
  std::int32_t sync_after_sheets = 0;
  double inactivity_warning = 0;
  std::int32_t quatro_press_number = 0;
  std::int32_t wireless_channel = 0;
  bool density_only = false;
  std::int32_t scan_samples_count = 0;
  std::int32_t scan_period = 0;
  std::int32_t scan_speed = 0;
  std::int32_t scan_position = 0;
  std::int32_t css_model = 0;
  bool css_button_starts_scan = false;
  bool wifi_enabled = false;
  std::string wifi_network_name;
  std::string wifi_security_mode;
  std::string wifi_password;
  bool wifi_dhcp = false;
  std::string wifi_ip;
  std::string wifi_network_type;
  double first_bad_patches_L_min = 0;
  ordered_json white_paper_remission;
  ordered_json white_paper_kcmy;
  std::string white_paper_source;
  ordered_json white_paper_lab;
  std::string exact_device_mode;
  bool add_missing_patches = false;
  std::string spectrojet_mode;
  std::string spectrojet_com_port;
  double spectrojet_track_length = 0;
  std::int32_t spectrojet_track_start_delay = 0;
  std::int32_t spectrojet_track_middle_delay = 0;
  std::int32_t spectrojet_track_speed_base = 0;
  std::int32_t spectrojet_track_speed_addon = 0;
  bool spectrojet_track_acceleration = false;
  double spectrojet_track_return_modifier = 0;
  std::int32_t spectrodens_scan_timeout = 0;
  std::int32_t myiro_scan_timeout = 0;
  std::int32_t kba_remote_port = 0;
  std::string kba_app_path;
  std::string kba_remote_server;
  std::int32_t kba_transfer_rate = 0;
  std::int32_t kba_skip_after_press_restart = 0;
  bool spectral_use_densi_remission = false;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TInstrument>& Fields();

  // Whether the device scans the side's keys ("Back" or another side for
  // the front) from the highest to the lowest.
  bool AreKeysReversed(const std::string& side) const;
  // "M0", "M3" with the colorimetric polarisation filter, or the scan mode
  // for the devices that take it from there.
  std::string DetermineMeasurementCondition() const;

 private:
  // The instrument family that decides the key direction and condition rules.
  int Family() const;
};

}  // namespace vel
