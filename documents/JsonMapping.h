#pragma once
// Maps document records to and from JSON by a field table that each record
// declares once:
//
//   const TFieldTable<TFoo>& TFoo::Fields() {
//     static const TFieldTable<TFoo> table(
//         Field("_id", &TFoo::_id),
//         Field("type", &TFoo::_type).Default("foo").When("old-foo"),
//         Field("count", &TFoo::count));
//     return table;
//   }
//
// Members are written in table order. A field with a default is written and
// read with the default in place of an empty value (empty text, 0, false) and
// of every value named by When(). Reading leaves a field empty when its key is
// missing and ignores members without a field. Supported member types: text,
// bool, 32/64-bit integers, reals (date-times included: days since
// 1899-12-30), free JSON (written as null when unset), std::vector of any of
// these, and records that have a table themselves (nested objects).
// Records that cannot carry a Fields() function specialise TRecordFields.
//
// A record that carries a member `TUndeclaredMembers undeclared` keeps the
// members of its JSON that it does not declare (another program version or a
// peer wrote them): reading collects them in their order, writing puts them
// back after the record's own members. Members whose names begin with "_"
// belong to the database server and are not kept, except a document's
// "_attachments" (the stubs of its attachments): a document record with a
// revision writes them back, so that saving it over the stored document keeps
// its attachments; without a revision (a new document, a copy) it writes none.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/JsonText.h"

namespace vel {

using ordered_json = nlohmann::ordered_json;

template <class R>
class TFieldTable;

// The members of a record's JSON that the record does not declare; never a
// field of the table.
struct TUndeclaredMembers {
  ordered_json members;  // null, or an object in the order read
};

template <class R>
concept KeepsUndeclared = requires(R& record) {
  { record.undeclared } -> std::same_as<TUndeclaredMembers&>;
};

// Where the table of a record is found: R::Fields() by default.
template <class R>
struct TRecordFields {};

template <class R>
  requires requires { R::Fields(); }
struct TRecordFields<R> {
  static const TFieldTable<R>& Get() { return R::Fields(); }
};

template <class R>
concept MappedRecord = requires {
  { TRecordFields<R>::Get() } -> std::same_as<const TFieldTable<R>&>;
};

namespace jsonmap {

// Scalar conversions; lenient on reading: a number written as text reads
// through ToDoubleSafe, a wrong kind of value reads as empty.
void ReadValue(const ordered_json& j, std::string& out);
void ReadValue(const ordered_json& j, bool& out);
void ReadValue(const ordered_json& j, std::int32_t& out);
void ReadValue(const ordered_json& j, std::int64_t& out);
void ReadValue(const ordered_json& j, double& out);
inline void ReadValue(const ordered_json& j, ordered_json& out) { out = j; }

inline void WriteValue(const std::string& v, ordered_json& out) { out = v; }
inline void WriteValue(bool v, ordered_json& out) { out = v; }
inline void WriteValue(std::int32_t v, ordered_json& out) { out = v; }
inline void WriteValue(std::int64_t v, ordered_json& out) { out = v; }
// Whole reals are written without a fraction ("5", not "5.0"), as the
// database's own scripts write them.
void WriteValue(double v, ordered_json& out);
inline void WriteValue(const ordered_json& v, ordered_json& out) { out = v; }

template <MappedRecord R>
void WriteValue(const R& record, ordered_json& out);
template <MappedRecord R>
void ReadValue(const ordered_json& j, R& out);

// JSON text written straight from the values, byte for byte what the
// program's JSON writer makes of the values' JSON. A number that is not
// finite raises TNonFiniteNumber; the levels above add where it stands.
struct TNonFiniteNumber {
  std::string path;  // JSON pointer from the level that caught it
};
void AppendText(const std::string& v, TTextOut& out);
inline void AppendText(bool v, TTextOut& out) { out.Put(v ? std::string_view("true") : std::string_view("false")); }
void AppendText(std::int32_t v, TTextOut& out);
void AppendText(std::int64_t v, TTextOut& out);
void AppendText(double v, TTextOut& out);
void AppendText(const ordered_json& v, TTextOut& out);
// Adds the member name to the path of a non-finite number passing through.
void AddPathToken(TNonFiniteNumber& error, const std::string& token);

template <MappedRecord R>
void AppendText(const R& record, TTextOut& out);

template <class T>
void AppendText(const std::vector<T>& list, TTextOut& out) {
  out.Put('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.Put(',');
    try {
      AppendText(list[i], out);
    } catch (TNonFiniteNumber& error) {
      error.path.insert(0, "/" + std::to_string(i));
      throw;
    }
  }
  out.Put(']');
}

template <class T>
void WriteValue(const std::vector<T>& list, ordered_json& out) {
  out = ordered_json::array();
  auto& array = out.get_ref<ordered_json::array_t&>();
  array.reserve(list.size());
  for (const T& item : list) WriteValue(item, array.emplace_back());
}

template <class T>
void ReadValue(const ordered_json& j, std::vector<T>& out) {
  out.clear();
  if (!j.is_array()) return;
  out.resize(j.size());
  for (std::size_t i = 0; i < out.size(); ++i) ReadValue(j[i], out[i]);
}

// Empty in the sense of the default rule; lists, records and free JSON never
// take a default.
inline bool IsEmpty(const std::string& v) { return v.empty(); }
inline bool IsEmpty(bool v) { return !v; }
inline bool IsEmpty(std::int32_t v) { return v == 0; }
inline bool IsEmpty(std::int64_t v) { return v == 0; }
inline bool IsEmpty(double v) { return v == 0; }

template <class M>
concept Defaultable = !std::is_same_v<M, ordered_json> && requires(const M& m) {
  { IsEmpty(m) } -> std::same_as<bool>;
};

template <class R>
class TFieldBase {
 public:
  explicit TFieldBase(std::string key) : key_(std::move(key)), memberText_(","), isRevision_(key_ == "_rev") {
    {
      TTextOut out(memberText_);
      jsontext::AppendString(key_, out);
      out.Put(':');
    }
    memberLength_ = memberText_.size();
    memberText_.append(kMemberCopy, '\0');
  }
  virtual ~TFieldBase() = default;
  const std::string& Key() const { return key_; }
  bool IsRevision() const { return isRevision_; }

  // Writes the text before the value in a record's text: comma (unless
  // first), key and colon. Short keys, nearly all, are copied in one fixed
  // length (the text is followed by that many spare bytes).
  void PutMemberText(TTextOut& out, bool first) const {
    const std::size_t skip = first ? 1 : 0;
    const std::size_t length = memberLength_ - skip;
    char* to = out.Room(kMemberCopy);
    if (length <= kMemberCopy) {
      std::memcpy(to, memberText_.data() + skip, kMemberCopy);
      out.Advance(to + length);
    } else {
      out.Put(std::string_view(memberText_.data() + skip, length));
    }
  }
  virtual void Write(const R& record, ordered_json& out) const = 0;
  virtual void Read(const ordered_json& value, R& record) const = 0;
  // Appends the value's JSON text.
  virtual void WriteText(const R& record, TTextOut& out) const = 0;
  // The value is empty text (a document's "_rev" before its first save).
  virtual bool IsEmptyText(const R& record) const = 0;

 private:
  static constexpr std::size_t kMemberCopy = 32;

  std::string key_;
  std::string memberText_;
  std::size_t memberLength_ = 0;
  bool isRevision_;
};

template <class R, class M>
class TField final : public TFieldBase<R> {
 public:
  TField(std::string key, M R::*member, std::optional<M> def, std::vector<M> when)
      : TFieldBase<R>(std::move(key)), member_(member), default_(std::move(def)), when_(std::move(when)) {}

  void Write(const R& record, ordered_json& out) const override {
    const M& value = record.*member_;
    WriteValue(Replaced(value) ? *default_ : value, out);
  }

  void Read(const ordered_json& value, R& record) const override {
    M& target = record.*member_;
    ReadValue(value, target);
    if (Replaced(target)) target = *default_;
  }

  void WriteText(const R& record, TTextOut& out) const override {
    const M& value = record.*member_;
    AppendText(Replaced(value) ? *default_ : value, out);
  }

  bool IsEmptyText(const R& record) const override {
    if constexpr (std::is_same_v<M, std::string>)
      return !Replaced(record.*member_) && (record.*member_).empty();
    else
      return false;
  }

 private:
  bool Replaced(const M& value) const {
    if constexpr (Defaultable<M>) {
      if (!default_) return false;
      return IsEmpty(value) || std::find(when_.begin(), when_.end(), value) != when_.end();
    } else {
      return false;
    }
  }

  M R::*member_;
  std::optional<M> default_;
  std::vector<M> when_;
};

// What Field() returns: a description that the table turns into a field.
template <class R, class M>
struct TFieldDef {
  std::string key;
  M R::*member;
  std::optional<M> def;
  std::vector<M> when;

  // The value written and read in place of an empty one.
  TFieldDef&& Default(M value) && {
    static_assert(Defaultable<M>, "only text, Boolean and number fields take a default");
    def = std::move(value);
    return std::move(*this);
  }
  // A further value that the default replaces ("X when Y").
  TFieldDef&& When(M value) && {
    when.push_back(std::move(value));
    return std::move(*this);
  }
};

}  // namespace jsonmap

template <class R, class M>
jsonmap::TFieldDef<R, M> Field(std::string key, M R::*member) {
  return {std::move(key), member, std::nullopt, {}};
}

template <class R>
class TFieldTable {
 public:
  template <class... M>
  explicit TFieldTable(jsonmap::TFieldDef<R, M>&&... defs) {
    fields_.reserve(sizeof...(M));
    (Add(std::move(defs)), ...);
  }

  TFieldTable(const TFieldTable&) = delete;
  TFieldTable& operator=(const TFieldTable&) = delete;

  // Appends the record's members to the JSON object `out`.
  void Write(const R& record, ordered_json& out) const {
    if (!out.is_object()) out = ordered_json::object();
    auto& members = out.get_ref<ordered_json::object_t&>();
    members.reserve(members.size() + fields_.size());
    for (const auto& field : fields_) {
      // Keys of a table are unique, so the members can be appended directly.
      auto& slot = members.emplace_back(field->Key(), nullptr).second;
      field->Write(record, slot);
    }
    if constexpr (KeepsUndeclared<R>) WriteUndeclared(record.undeclared, HasRevision(record), out);
  }

  // Appends the record's JSON text, the same bytes as the JSON writer makes
  // of Write()'s object. withoutEmptyRevision: an empty "_rev" is left out,
  // as for a document that is saved for the first time.
  void WriteText(const R& record, TTextOut& out, bool withoutEmptyRevision = false) const {
    out.Put('{');
    bool first = true;
    for (const auto& field : fields_) {
      if (withoutEmptyRevision && field->IsRevision() && field->IsEmptyText(record)) continue;
      field->PutMemberText(out, first);
      first = false;
      try {
        field->WriteText(record, out);
      } catch (jsonmap::TNonFiniteNumber& error) {
        jsonmap::AddPathToken(error, field->Key());
        throw;
      }
    }
    if constexpr (KeepsUndeclared<R>) {
      const ordered_json& kept = record.undeclared.members;
      const bool withAttachments = HasRevision(record);
      if (kept.is_object())
        for (const auto& [key, value] : kept.template get_ref<const ordered_json::object_t&>()) {
          if (index_.contains(std::string_view(key))) continue;
          if (!withAttachments && key == kAttachments) continue;
          if (!first) out.Put(',');
          first = false;
          jsontext::AppendString(key, out);
          out.Put(':');
          try {
            jsonmap::AppendText(value, out);
          } catch (jsonmap::TNonFiniteNumber& error) {
            jsonmap::AddPathToken(error, key);
            throw;
          }
        }
    }
    out.Put('}');
  }

  // Reads the members of `in` that have a field; other fields stay untouched.
  void Read(const ordered_json& in, R& record) const {
    if (!in.is_object()) return;
    for (const auto& member : in.get_ref<const ordered_json::object_t&>()) {
      const auto found = index_.find(std::string_view(member.first));
      if (found != index_.end())
        fields_[found->second]->Read(member.second, record);
      else if constexpr (KeepsUndeclared<R>)
        KeepUndeclared(member.first, member.second, revision_.has_value(), record.undeclared);
    }
  }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& field : fields_) keys.push_back(field->Key());
    return keys;
  }

 private:
  template <class M>
  void Add(jsonmap::TFieldDef<R, M>&& def) {
    auto field = std::make_unique<jsonmap::TField<R, M>>(std::move(def.key), def.member, std::move(def.def),
                                                           std::move(def.when));
    const bool added = index_.emplace(std::string_view(field->Key()), fields_.size()).second;
    if (!added) throw std::logic_error("Duplicate record field " + field->Key());
    if (field->IsRevision()) revision_ = fields_.size();
    fields_.push_back(std::move(field));
  }

  // A document record whose revision is set: it stands for a stored
  // document.
  bool HasRevision(const R& record) const { return revision_ && !fields_[*revision_]->IsEmptyText(record); }

  static void KeepUndeclared(const std::string& key, const ordered_json& value, bool isDocument,
                             TUndeclaredMembers& undeclared) {
    if (!key.empty() && key.front() == '_' && !(isDocument && key == kAttachments)) return;
    if (!undeclared.members.is_object()) undeclared.members = ordered_json::object();
    undeclared.members[key] = value;
  }

  static void WriteUndeclared(const TUndeclaredMembers& undeclared, bool withAttachments, ordered_json& out) {
    if (!undeclared.members.is_object()) return;
    for (const auto& member : undeclared.members.get_ref<const ordered_json::object_t&>())
      if ((withAttachments || member.first != kAttachments) && !out.contains(member.first))
        out.get_ref<ordered_json::object_t&>().emplace_back(member.first, member.second);
  }

  static constexpr std::string_view kAttachments = "_attachments";

  std::vector<std::unique_ptr<jsonmap::TFieldBase<R>>> fields_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::optional<std::size_t> revision_;  // the place of the "_rev" field
};

namespace jsonmap {

template <MappedRecord R>
void WriteValue(const R& record, ordered_json& out) {
  out = ordered_json::object();
  TRecordFields<R>::Get().Write(record, out);
}

template <MappedRecord R>
void ReadValue(const ordered_json& j, R& out) {
  TRecordFields<R>::Get().Read(j, out);
}

template <MappedRecord R>
void AppendText(const R& record, TTextOut& out) {
  TRecordFields<R>::Get().WriteText(record, out);
}

}  // namespace jsonmap

// The record as a JSON object.
template <MappedRecord R>
ordered_json ToJson(const R& record) {
  ordered_json out = ordered_json::object();
  TRecordFields<R>::Get().Write(record, out);
  return out;
}

// Replaces the record by the one that the JSON describes.
template <MappedRecord R>
void FromJson(const ordered_json& json, R& record) {
  record = R{};
  TRecordFields<R>::Get().Read(json, record);
}

template <MappedRecord R>
R FromJson(const ordered_json& json) {
  R record{};
  TRecordFields<R>::Get().Read(json, record);
  return record;
}

}  // namespace vel
