#pragma once
// The press document: printing units in order with their inks, ink keys,
// perfecting, console key direction, colour-bar placement and display
// options. The central database holds the configured presses; every job
// database a copy under the id "press".
#include <cstdint>
#include <string>
#include <vector>

#include "documents/JsonMapping.h"

namespace vel {

struct TPressUnit {
  std::string color_name;
  std::string targetset;
  std::string alias;
  std::int32_t regulation_strength = 0;
  bool xray_mode = false;
  bool keys_reversed_machine = false;
  bool keys_reversed_console = false;
  std::string srgb;
  std::int32_t unique_spot_id = 0;
  std::int32_t second_run_unit_number = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPressUnit>& Fields();
};

struct TPressInkKeys {
  std::int32_t count = 0;
  double width = 0;
  double key_width = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPressInkKeys>& Fields();
};

struct TPressScaleRange {
  std::int32_t keys = 0;
  std::int32_t ductor = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPressScaleRange>& Fields();
};

struct TPressVarnish {
  std::int32_t after_unit = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPressVarnish>& Fields();
};

struct TPressDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "press"
  std::string name;
  std::string press_type;
  std::string manufacturer;
  std::int32_t number_of_units = 0;
  TPressScaleRange scale_range;
  TPressInkKeys ink_keys;
  std::int32_t first_ink_key = 0;
  std::int32_t last_ink_key = 0;
  std::int32_t perfector_position = 0;  // units printing the front when perfecting; 0 = no perfecting
  std::vector<TPressUnit> unit_perfecting;     // front units first, then the back units
  std::vector<TPressUnit> unit_nonperfecting;
  std::vector<TPressVarnish> varnish;
  std::int32_t colorbar_first_key = 0;
  std::string colorbar_first_key_offset;
  bool colorbar_is_custom_position = false;
  bool colorbar_actually_shift = false;
  ordered_json inkkeys;               // per-unit key tables: "1": [entry of key 1, ...]
  ordered_json auto_managed_inkkeys;
  ordered_json preset;
  ordered_json perfect;
  bool show_absolute_values_in_relative_view = false;
  double xray_scale = 0;
  bool label_orientation_decided = false;
  bool label_vertical = false;
  bool allow_same_color_in_different_units = false;
  bool hide_inactive_side_keys = false;
  std::string console_inkkey_direction_front;
  std::string console_inkkey_direction_back;
  std::string machine_type;  // "sheet-fed" or "web"
  bool show_both_front_back = false;
  double web_width = 0;
  double web_position = 0;
  double colorbar_position = 0;
  bool send_syncronize = false;
  bool enable_auto_transfer = false;
  std::int32_t regulation_strength = 0;
  std::int32_t report_units_added = 0;
  ordered_json key_groups;
  std::int32_t key_groups_active = 0;
  bool key_groups_on_job_created = false;
  double density_key_error_threshold = 0;
  std::string press_id;
  bool reverse_perfecting = false;
  bool dual_console = false;
  ordered_json multiple_press_run_required;
  bool newspaper = false;
  std::int32_t number_of_towers = 0;
  ordered_json plate;
  ordered_json side_key;
  bool multiple_press_run = false;
  std::int32_t kba_paper_width = 0;
  std::int32_t kba_paper_height = 0;
  std::int32_t kba_paper_grammage = 0;
  std::int32_t kba_pos_x = 0;
  std::int32_t kba_pos_y = 0;
  std::int32_t kba_size_x = 0;
  std::int32_t kba_size_y = 0;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TPressDoc>& Fields();

  bool IsWebPress() const { return machine_type == "web"; }

  // The 1-based unit that carries the ink on the side ("Front" or another
  // side for the back); 0 when no unit does. With perfecting, a back unit is
  // numbered by its position in the whole perfecting list.
  int DetermineUnitNumber(const std::string& ink, const std::string& side) const;

  // Key tables hold one object member per unit number "1".."number_of_units",
  // each an array with the entry of key k at index k - 1.

  // A new table with every entry null; the record stays unchanged.
  ordered_json EnsureAutoKeysAreInitialized() const;
  // Merges the automatically managed key states of a scan into currentKeys
  // (a key that the press switched on can be switched off by the scan, and a
  // key that was off comes back on) and returns the result.
  ordered_json MergeAutoKeys(ordered_json currentKeys, const ordered_json& newKeys,
                             const ordered_json& pressKeys) const;
  // currentKeys with every key that newKeys holds a value for taken from it.
  ordered_json MergeAutoKeysWithMainKeys(ordered_json currentKeys, const ordered_json& newKeys) const;
  // On a web press: the back half of the units repeats the front half.
  void FillBackUnitsForWeb();
  // inkkeys := every key of every unit on (1).
  void FillDefaultKeysStatus();
  // Every unit of both lists takes the press's regulation strength.
  void FillDefaultRegulationStrength();
  // Per unit number and per side ("Front", "Back"): whether the console
  // numbers the keys from the highest to the lowest.
  static ordered_json DetermineReversedKeysByUnit(const ordered_json& jsonPress);
};

}  // namespace vel
