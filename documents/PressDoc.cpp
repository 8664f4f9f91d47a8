/*
 * Maps a press and its nested records to JSON, finds units by ink, and builds and merges the
 * per-unit key tables. A perfector_position above 0 puts unit_perfecting in force, with that many
 * front units first; otherwise unit_nonperfecting counts. The merge methods take and return JSON
 * tables and leave the record alone, while the Fill methods change it. The latter work from
 * number_of_units, ink_keys.count, machine_type and regulation_strength, so these must be set
 * beforehand.
 */
#include "documents/PressDoc.h"

#include <optional>

namespace vel {

// Serves the units of both lists, perfecting and non-perfecting.
const TFieldTable<TPressUnit>& TPressUnit::Fields() {
  using U = TPressUnit;
  static const TFieldTable<U> table(
      Field("color_name", &U::color_name), Field("targetset", &U::targetset), Field("alias", &U::alias),
      Field("regulation_strength", &U::regulation_strength), Field("xray_mode", &U::xray_mode),
      Field("keys_reversed_machine", &U::keys_reversed_machine),
      Field("keys_reversed_console", &U::keys_reversed_console), Field("srgb", &U::srgb),
      Field("unique_spot_id", &U::unique_spot_id), Field("second_run_unit_number", &U::second_run_unit_number));
  return table;
}

const TFieldTable<TPressInkKeys>& TPressInkKeys::Fields() {
  using K = TPressInkKeys;
  static const TFieldTable<K> table(Field("count", &K::count), Field("width", &K::width),
                                    Field("key_width", &K::key_width));
  return table;
}

const TFieldTable<TPressScaleRange>& TPressScaleRange::Fields() {
  using S = TPressScaleRange;
  static const TFieldTable<S> table(Field("keys", &S::keys), Field("ductor", &S::ductor));
  return table;
}

const TFieldTable<TPressVarnish>& TPressVarnish::Fields() {
  static const TFieldTable<TPressVarnish> table(Field("after_unit", &TPressVarnish::after_unit));
  return table;
}

const TFieldTable<TPressDoc>& TPressDoc::Fields() {
  using P = TPressDoc;
  // Two names differ by one underscore: "ink_keys" describes the number and width of the keys,
  // "inkkeys" holds the per-unit key tables. Several defaults here differ from the struct's
  // initializers, such as 1 against 0 for colorbar_first_key, so a press made in code does not
  // start with them.
  static const TFieldTable<P> table(
      Field("_id", &P::_id), Field("_rev", &P::_rev), Field("type", &P::_type).Default("press"),
      Field("name", &P::name), Field("press_type", &P::press_type), Field("manufacturer", &P::manufacturer),
      Field("number_of_units", &P::number_of_units), Field("scale_range", &P::scale_range),
      Field("ink_keys", &P::ink_keys), Field("first_ink_key", &P::first_ink_key),
      Field("last_ink_key", &P::last_ink_key), Field("perfector_position", &P::perfector_position),
      Field("unit_perfecting", &P::unit_perfecting), Field("unit_nonperfecting", &P::unit_nonperfecting),
      Field("varnish", &P::varnish), Field("colorbar_first_key", &P::colorbar_first_key).Default(1),
      Field("colorbar_first_key_offset", &P::colorbar_first_key_offset).Default("0"),
      Field("colorbar_is_custom_position", &P::colorbar_is_custom_position),
      Field("colorbar_actually_shift", &P::colorbar_actually_shift), Field("inkkeys", &P::inkkeys),
      Field("auto_managed_inkkeys", &P::auto_managed_inkkeys), Field("preset", &P::preset),
      Field("perfect", &P::perfect),
      Field("show_absolute_values_in_relative_view", &P::show_absolute_values_in_relative_view),
      Field("xray_scale", &P::xray_scale).Default(0.05),
      Field("label_orientation_decided", &P::label_orientation_decided),
      Field("label_vertical", &P::label_vertical),
      Field("allow_same_color_in_different_units", &P::allow_same_color_in_different_units),
      Field("hide_inactive_side_keys", &P::hide_inactive_side_keys),
      Field("console_inkkey_direction_front", &P::console_inkkey_direction_front).Default("lowest_key_to_highest"),
      Field("console_inkkey_direction_back", &P::console_inkkey_direction_back).Default("lowest_key_to_highest"),
      Field("machine_type", &P::machine_type).Default("sheet-fed"),
      Field("show_both_front_back", &P::show_both_front_back), Field("web_width", &P::web_width),
      Field("web_position", &P::web_position), Field("colorbar_position", &P::colorbar_position),
      Field("send_syncronize", &P::send_syncronize), Field("enable_auto_transfer", &P::enable_auto_transfer),
      Field("regulation_strength", &P::regulation_strength), Field("report_units_added", &P::report_units_added),
      Field("key_groups", &P::key_groups), Field("key_groups_active", &P::key_groups_active),
      Field("key_groups_on_job_created", &P::key_groups_on_job_created),
      Field("density_key_error_threshold", &P::density_key_error_threshold), Field("press_id", &P::press_id),
      Field("reverse_perfecting", &P::reverse_perfecting), Field("dual_console", &P::dual_console),
      Field("multiple_press_run_required", &P::multiple_press_run_required), Field("newspaper", &P::newspaper),
      Field("number_of_towers", &P::number_of_towers), Field("plate", &P::plate), Field("side_key", &P::side_key),
      Field("multiple_press_run", &P::multiple_press_run), Field("kba_paper_width", &P::kba_paper_width),
      Field("kba_paper_height", &P::kba_paper_height), Field("kba_paper_grammage", &P::kba_paper_grammage),
      Field("kba_pos_x", &P::kba_pos_x), Field("kba_pos_y", &P::kba_pos_y), Field("kba_size_x", &P::kba_size_x),
      Field("kba_size_y", &P::kba_size_y));
  return table;
}

// Without perfecting the side is ignored and the whole list is searched. With perfector_position 4
// and eight units, "Front" searches indexes 0 to 3 and any other side 4 to 7; an ink at index 5
// gives unit 6.
int TPressDoc::DetermineUnitNumber(const std::string& ink, const std::string& side) const {
  const bool perfecting = perfector_position > 0;
  const auto& units = perfecting ? unit_perfecting : unit_nonperfecting;
  std::size_t first = 0;
  std::size_t end = units.size();
  if (perfecting) {
    // Limited to the list's length, so a list shorter than perfector_position is not overrun; the
    // back range is then empty and the result 0.
    const auto split = std::min(units.size(), static_cast<std::size_t>(perfector_position));
    if (side == "Front") {
      end = split;
    } else {
      first = split;
    }
  }
  int found = 0;
  for (std::size_t i = first; i < end; ++i) {
    // The search does not stop at a match, so when several units on the side carry the ink, the
    // last one is returned.
    if (units[i].color_name == ink) found = static_cast<int>(i) + 1;
  }
  return found;
}

namespace {

// The entry of a key in a key table as a whole number, when it holds one.
std::optional<int> HeldValue(const ordered_json& table, const std::string& unit, int keyIndex) {
  // A missing table, row or entry and a null entry all come back as no value, which callers must
  // keep apart from a held 0. keyIndex is zero-based and must not be negative.
  if (!table.is_object()) return std::nullopt;
  const auto row = table.find(unit);
  // The length has to be checked first, because indexing a const JSON array past its end is
  // undefined.
  if (row == table.end() || !row->is_array() || keyIndex >= static_cast<int>(row->size())) return std::nullopt;
  const ordered_json& entry = (*row)[keyIndex];
  if (entry.is_null()) return std::nullopt;
  int value = 0;
  jsonmap::ReadValue(entry, value);
  return value;
}

// The entry of a key, made when the unit's row is missing or short.
ordered_json& EntryOf(ordered_json& table, const std::string& unit, int keyIndex) {
  // Adds the row when the unit has none, so the table must be an object or null. Adding rows or
  // entries can move the others in memory, so use the returned reference at once and do not keep
  // it across another call.
  ordered_json& row = table[unit];
  // A row that is not an array is replaced, then padded with nulls: [1] asked for index 3 becomes
  // [1, null, null, null].
  if (!row.is_array()) row = ordered_json::array();
  while (static_cast<int>(row.size()) <= keyIndex) row.push_back(nullptr);
  return row[keyIndex];
}

// A table over units 1..units with `keys` entries each, all `entry`.
ordered_json KeyTable(int units, int keys, const ordered_json& entry) {
  ordered_json table = ordered_json::object();
  // A negative key count becomes 0 here, since the cast would otherwise turn it into a huge size.
  // KeyTable(2, 3, 1) gives "1" and "2" the row [1, 1, 1] each.
  const ordered_json row(std::vector<ordered_json>(static_cast<std::size_t>(std::max(keys, 0)), entry));
  for (int unit = 1; unit <= units; ++unit) table[std::to_string(unit)] = row;
  return table;
}

}  // namespace

// The entries are null and not 0, so a later merge sees them as not yet managed instead of
// switched off.
ordered_json TPressDoc::EnsureAutoKeysAreInitialized() const {
  return KeyTable(number_of_units, ink_keys.count, nullptr);
}

// Only entries that the scan holds as 0 or 1 can change anything. For example, a key at 1 in
// pressKeys and 0 in the scan becomes 0 in the result; passing that result in again with a scan of
// 1 brings it back to 1.
ordered_json TPressDoc::MergeAutoKeys(ordered_json currentKeys, const ordered_json& newKeys,
                                      const ordered_json& pressKeys) const {
  // Remembered before the table is replaced, because the check further down needs to know whether
  // there was an earlier state.
  const bool fresh = !currentKeys.is_object();
  if (fresh) currentKeys = EnsureAutoKeysAreInitialized();
  for (int unit = 1; unit <= number_of_units; ++unit) {
    const std::string name = std::to_string(unit);
    for (int key = 0; key < ink_keys.count; ++key) {
      const auto scanned = HeldValue(newKeys, name, key);
      if (!scanned) continue;
      if (*scanned == 0) {
        // An entry missing from pressKeys does not equal 1, so a scanned 0 leaves such a key as it
        // was.
        if (HeldValue(pressKeys, name, key) == 1) EntryOf(currentKeys, name, key) = 0;
      } else if (!fresh && *scanned == 1 && HeldValue(currentKeys, name, key) == 0) {
        // Only a key recorded as 0 returns to 1; one that is still null was never switched off by
        // a merge and stays null.
        EntryOf(currentKeys, name, key) = 1;
      }
    }
  }
  return currentKeys;
}

// With [1, 1, 1] as current row and [null, 0, 1] as new row the result is [1, 0, 1]. Rows and
// entries beyond the press's units and keys stay as they are in currentKeys.
ordered_json TPressDoc::MergeAutoKeysWithMainKeys(ordered_json currentKeys, const ordered_json& newKeys) const {
  if (!currentKeys.is_object()) currentKeys = ordered_json::object();
  for (int unit = 1; unit <= number_of_units; ++unit) {
    const std::string name = std::to_string(unit);
    for (int key = 0; key < ink_keys.count; ++key) {
      // The condition tests whether a value is held, not whether it is non-zero, so a 0 is copied
      // too.
      if (const auto value = HeldValue(newKeys, name, key)) EntryOf(currentKeys, name, key) = *value;
    }
  }
  return currentKeys;
}

// Also sets perfector_position, which makes unit_perfecting the list in force once there are two
// units or more.
void TPressDoc::FillBackUnitsForWeb() {
  if (!IsWebPress()) return;
  perfector_position = number_of_units / 2;
  const auto offset = static_cast<std::size_t>(std::max(perfector_position, 0));
  // Each list is walked by its own length.
  for (auto* units : {&unit_nonperfecting, &unit_perfecting}) {
    // Whole units are copied, settings included. With eight units the offset is 4, so index 4
    // takes index 0 and index 7 takes index 3. With an offset of 0 each unit is assigned to itself
    // and nothing changes.
    for (std::size_t p = offset; p < units->size(); ++p) (*units)[p] = (*units)[p - offset];
  }
}

// Replaces the whole table, so earlier key states are lost.
void TPressDoc::FillDefaultKeysStatus() { inkkeys = KeyTable(number_of_units, ink_keys.count, 1); }

// Overwrites strengths set on single units.
void TPressDoc::FillDefaultRegulationStrength() {
  for (auto& unit : unit_nonperfecting) unit.regulation_strength = regulation_strength;
  for (auto& unit : unit_perfecting) unit.regulation_strength = regulation_strength;
}

// With perfector_position 2, four units and only the back reversed, "1" and "2" are false, "3" and
// "4" true, "Front" false and "Back" true. The length of the list in force sets how many unit
// entries there are, not number_of_units.
ordered_json TPressDoc::DetermineReversedKeysByUnit(const ordered_json& jsonPress) {
  const TPressDoc press = FromJson<TPressDoc>(jsonPress);
  const bool perfecting = press.perfector_position > 0;
  const auto& units = perfecting ? press.unit_perfecting : press.unit_nonperfecting;
  // Only this exact text counts as reversed; any other value means lowest to highest.
  const bool frontReversed = press.console_inkkey_direction_front == "highest_key_to_lowest";
  const bool backReversed = press.console_inkkey_direction_back == "highest_key_to_lowest";
  ordered_json result = ordered_json::object();
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Without perfecting every unit follows the front direction.
    const bool front = !perfecting || static_cast<int>(i) < press.perfector_position;
    result[std::to_string(i + 1)] = front ? frontReversed : backReversed;
  }
  result["Front"] = frontReversed;
  result["Back"] = backReversed;
  return result;
}

}  // namespace vel
