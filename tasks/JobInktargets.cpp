/*
 * Builds one lookup object of ink targets from two id ranges of a job database. Each document is
 * flattened into an entry of fixed shape, then filed under its unit number, its colour id or both.
 * The paper document is also kept whole.
 */
#include "tasks/JobInktargets.h"

namespace vel {

namespace {

// doc[member][key], or null when either is missing.
TJson Nested(const TJson& doc, const char* member, const char* key) {
  const auto outer = doc.find(member);
  if (outer == doc.end() || !outer->is_object()) return TJson();
  const auto inner = outer->find(key);
  return inner == outer->end() ? TJson() : *inner;
}

TJson Member(const TJson& doc, const char* member) {
  const auto found = doc.find(member);
  return found == doc.end() ? TJson() : *found;
}

TJson Entry(TJson doc) {
  // Without its own delta_h a document uses delta_e for it, so a delta_e tolerance of 2 also gives
  // deltah 2. The document is passed by value, which leaves the caller's copy unchanged.
  if (!doc.contains("delta_h")) doc["delta_h"] = Member(doc, "delta_e");
  TJson entry = TJson::object();
  entry["name"] = Member(doc, "color");
  entry["color_id"] = Member(doc, "color_id");
  entry["density"] = Member(doc, "density");
  entry["channel"] = Member(doc, "channel");
  entry["hex"] = Member(doc, "hex");
  entry["hex_text"] = Member(doc, "hex_text");
  entry["lab_target"] = Nested(doc, "lab", "target");
  entry["dotgain"] = Member(doc, "dotgain");
  entry["deltae"] = Nested(doc, "delta_e", "tolerance");
  entry["deltah"] = Nested(doc, "delta_h", "tolerance");
  entry["delta_e_formula"] = Member(doc, "delta_e_formula");
  entry["tvi_formula"] = Member(doc, "tvi_formula");
  entry["wdl"] = Nested(doc, "wdl", "tolerance");
  entry["wdl_max"] = Nested(doc, "wdl_max", "tolerance");
  entry["wdch"] = Nested(doc, "wdch", "tolerance");
  entry["wdch_max"] = Nested(doc, "wdch_max", "tolerance");
  entry["lab_g7"] = Member(doc, "lab_g7");
  entry["ndpc_100"] = Member(doc, "ndpc_100");
  return entry;
}

TJson RangeRows(ICouchDB& client, const std::string& dbName, const std::string& prefix) {
  client.AddQueryParam("include_docs", "true");
  client.AddQueryParam("startkey", "\"" + prefix + "\"");
  // The doubled backslash sends the escape as JSON text; it sorts after ordinary characters, so
  // the range covers ids that begin with the prefix.
  client.AddQueryParam("endkey", "\"" + prefix + "\\uFFFF\"");
  return client.GetAllDocs(dbName);
}

}  // namespace

TJson LoadJobInktargets(ICouchDB& client, const std::string& dbName) {
  TJson it = {{"inktargets", TJson::object()}};
  TJson rows = RangeRows(client, dbName, "inktarget_");
  // Appended second, so where two documents share a key the "targetset_" one replaces the
  // "inktarget_" one.
  for (TJson& row : RangeRows(client, dbName, "targetset_")) rows.push_back(std::move(row));

  TJson inktargets = TJson::object();
  TJson paperTarget;
  for (const TJson& row : rows) {
    const TJson& doc = row.value("doc", TJson());
    if (!doc.is_object()) continue;
    const TJson colorId = Member(doc, "color_id");
    const std::string colorKey = colorId.is_string() ? colorId.get<std::string>() : std::string();
    const TJson unitValue = Member(doc, "unit_number");
    const std::int64_t unit = unitValue.is_number() ? unitValue.get<std::int64_t>() : 0;
    // Unit 3 with colour "cyan" is filed under "3" and "cyan"; unit 0, or a unit that is no
    // number, leaves only "cyan".
    const std::string key = unit > 0 ? std::to_string(unit) : colorKey;
    const TJson entry = Entry(doc);
    inktargets[key] = entry;
    if (unit > 0) inktargets[colorKey] = entry;
    if (key == "paper") paperTarget = doc;
  }
  it["inktargets"] = std::move(inktargets);
  if (!paperTarget.is_null()) it["paper_target"] = std::move(paperTarget);
  return it;
}

}  // namespace vel
