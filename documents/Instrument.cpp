/*
 * Maps the instrument document to JSON and derives two measuring rules from it: whether a side's
 * keys run reversed, and which measurement condition applies. Both rules first ask Family, which
 * reduces the device class and the instrument server flag to a number. They then combine that
 * number with the stored direction, filter and scan mode settings. Nothing is cached, so a changed
 * field takes effect at the next call.
 */
#include "documents/Instrument.h"

#include <string_view>
#include <utility>

namespace vel {

const TFieldTable<TInstrument>& TInstrument::Fields() {
  using I = TInstrument;
  // The defaults given here differ from the initial values in the struct: a plainly constructed
  // TInstrument has scan_samples_count 0 and an empty device_class, while the table declares 3000
  // and "Demo". Code that builds an instrument by hand must set what it needs. The white paper
  // remission, kcmy and lab members are held as raw JSON, so their shape is not fixed by their
  // field types.
  static const TFieldTable<I> table(
      Field("_id", &I::_id), Field("_rev", &I::_rev), Field("type", &I::_type).Default("instrument"),
      Field("name", &I::name), Field("device_class", &I::device_class).Default("Demo"), Field("serial", &I::serial),
      Field("fixed_serial", &I::fixed_serial), Field("backing", &I::backing).Default("Black"),
      Field("density_filter", &I::density_filter).Default("ISO_E"),
      Field("colorimetric_polarization_filter", &I::colorimetric_polarization_filter),
      Field("colorimetric_white_reference", &I::colorimetric_white_reference).Default("Absolute"),
      Field("density_polarization_filter", &I::density_polarization_filter),
      Field("density_white_reference", &I::density_white_reference).Default("Paper"),
      Field("illuminant", &I::illuminant).Default("D50"), Field("observer", &I::observer).Default("O2"),
      Field("spot_only", &I::spot_only), Field("inline_only", &I::inline_only),
      Field("paper_calibration_required", &I::paper_calibration_required),
      Field("use_instrument_server", &I::use_instrument_server),
      Field("instrument_server_path", &I::instrument_server_path), Field("quatro_v3", &I::quatro_v3),
      Field("instrument_server_ip", &I::instrument_server_ip),
      Field("scanning_direction_front", &I::scanning_direction_front).Default("lowest_to_highest"),
      Field("scanning_direction_back", &I::scanning_direction_back).Default("lowest_to_highest"),
      Field("scan_mode", &I::scan_mode).Default("M0"), Field("device_generation", &I::device_generation),
      Field("gm_console", &I::gm_console).Default("GOSS BEK"),
      Field("gics_combined_sides_delay_ms", &I::gics_combined_sides_delay_ms).Default(2000),
      Field("gm_pilot_path", &I::gm_pilot_path), Field("store_wp_after_scan", &I::store_wp_after_scan),
      Field("store_wp_after_paper_calibrate", &I::store_wp_after_paper_calibrate),
      Field("send_wp_before_scan", &I::send_wp_before_scan),
      Field("send_wp_before_scan_spot", &I::send_wp_before_scan_spot),
      Field("skip_after_wash", &I::skip_after_wash), Field("skip_after_transfer", &I::skip_after_transfer),
      Field("sync_after_sheets", &I::sync_after_sheets),
      Field("inactivity_warning", &I::inactivity_warning).Default(3),
      Field("quatro_press_number", &I::quatro_press_number).Default(1),
      Field("wireless_channel", &I::wireless_channel), Field("density_only", &I::density_only),
      Field("scan_samples_count", &I::scan_samples_count).Default(3000),
      Field("scan_period", &I::scan_period).Default(10), Field("scan_speed", &I::scan_speed).Default(50),
      Field("scan_position", &I::scan_position).Default(750), Field("css_model", &I::css_model),
      Field("css_button_starts_scan", &I::css_button_starts_scan), Field("wifi_enabled", &I::wifi_enabled),
      Field("wifi_network_name", &I::wifi_network_name),
      Field("wifi_security_mode", &I::wifi_security_mode).Default("None"),
      Field("wifi_password", &I::wifi_password), Field("wifi_dhcp", &I::wifi_dhcp), Field("wifi_ip", &I::wifi_ip),
      Field("wifi_network_type", &I::wifi_network_type).Default("Infrastructure"),
      Field("first_bad_patches_L_min", &I::first_bad_patches_L_min).Default(6),
      Field("white_paper_remission", &I::white_paper_remission), Field("white_paper_kcmy", &I::white_paper_kcmy),
      Field("white_paper_source", &I::white_paper_source), Field("white_paper_lab", &I::white_paper_lab),
      Field("exact_device_mode", &I::exact_device_mode).Default("AutoScan"),
      Field("add_missing_patches", &I::add_missing_patches),
      Field("spectrojet_mode", &I::spectrojet_mode).Default("QDTrack"),
      Field("spectrojet_com_port", &I::spectrojet_com_port),
      Field("spectrojet_track_length", &I::spectrojet_track_length),
      Field("spectrojet_track_start_delay", &I::spectrojet_track_start_delay),
      Field("spectrojet_track_middle_delay", &I::spectrojet_track_middle_delay),
      Field("spectrojet_track_speed_base", &I::spectrojet_track_speed_base).Default(3500),
      Field("spectrojet_track_speed_addon", &I::spectrojet_track_speed_addon).Default(6500),
      Field("spectrojet_track_acceleration", &I::spectrojet_track_acceleration),
      Field("spectrojet_track_return_modifier", &I::spectrojet_track_return_modifier).Default(1),
      Field("spectrodens_scan_timeout", &I::spectrodens_scan_timeout).Default(10000),
      Field("myiro_scan_timeout", &I::myiro_scan_timeout).Default(7000),
      Field("kba_remote_port", &I::kba_remote_port).Default(5050), Field("kba_app_path", &I::kba_app_path),
      Field("kba_remote_server", &I::kba_remote_server),
      Field("kba_transfer_rate", &I::kba_transfer_rate).Default(10),
      Field("kba_skip_after_press_restart", &I::kba_skip_after_press_restart),
      Field("spectral_use_densi_remission", &I::spectral_use_densi_remission));
  return table;
}

// Being private, this number is used only by the two methods below. They single out 1, 3 and 7;
// the remaining values all follow the general rules there.
int TInstrument::Family() const {
  // Tested first, so the server flag outranks the device class. An "IntelliTrax2" used through the
  // server is family 8, not 7, and loses the special treatment of 7 in both rules.
  if (use_instrument_server) return 8;
  // Names are compared whole and with case, so "IntelliTrax" cannot catch "IntelliTrax2" and the
  // order of the rows does not matter. Several classes may share a number, as those with 6 do.
  static const std::pair<std::string_view, int> kFamilies[] = {
      {"KBA", 15},          {"MYIRO", 14},         {"SpectroDens", 13},   {"EyeOne", 12},
      {"eXact", 11},        {"ColorSentinel", 10}, {"ColorStation", 9},   {"SpectroJet", 5},
      {"EasyTrax", 2},      {"GraphoMetronic", 6}, {"GICS", 6},           {"Webtech", 6},
      {"Inline QC Camera", 6}, {"IntelliTrax2", 7}, {"IntelliTrax", 3},   {"SpectroDrive", 1}};
  for (const auto& [deviceClass, family] : kFamilies) {
    if (device_class == deviceClass) return family;
  }
  // Covers every class that is not in the table, including "Demo", an empty string and a name in
  // different case.
  return 4;
}

bool TInstrument::AreKeysReversed(const std::string& side) const {
  // Only the exact text "Back" selects the back; "back" or an empty side is treated as the front.
  const std::string& direction = side == "Back" ? scanning_direction_back : scanning_direction_front;
  const int family = Family();
  // These two families read the setting the opposite way round. With "lowest_key_to_highest", an
  // IntelliTrax (3) is reversed and an EyeOne (12) is not; with "highest_key_to_lowest" it is the
  // other way about. A direction that is not the one compared with gives false.
  if (family == 3 || family == 7) return direction == "lowest_key_to_highest";
  return direction == "highest_key_to_lowest";
}

std::string TInstrument::DetermineMeasurementCondition() const {
  // The general rule, which stands unless the family check below replaces it.
  std::string condition = colorimetric_polarization_filter ? "M3" : "M0";
  const int family = Family();
  // For these devices the scan mode wins over the polarisation filter: an IntelliTrax2 with the
  // filter on and scan mode "M1" gives "M1". A SpectroDrive does so only at generation 2; at
  // generation 1 with the filter on it stays "M3". The scan mode is returned unchecked, so an
  // empty one gives an empty condition.
  if (family == 7 || (family == 1 && device_generation == 2)) condition = scan_mode;
  return condition;
}

}  // namespace vel
