#pragma once
// A named parameter's value: text, 64-bit integer, Boolean or real (JSON
// documents travel as text). Reading converts to the kind asked for; a value
// that does not convert raises ETaskValueError with the kit's own text.
#include <cstdint>
#include <string>
#include <variant>

#include "common/Str.h"

namespace vel {

class ETaskValueError : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// What a value holds, as its owner set it.
enum class TTaskValueKind { Empty, Text, Integer, Boolean, Real };

class TTaskValue {
 public:
  TTaskValue() = default;
  TTaskValue(std::string v) : FValue(std::move(v)) {}
  TTaskValue(const char* v) : FValue(std::string(v ? v : "")) {}
  TTaskValue(std::int64_t v) : FValue(v) {}
  TTaskValue(int v) : FValue(static_cast<std::int64_t>(v)) {}
  TTaskValue(bool v) : FValue(v) {}
  TTaskValue(double v) : FValue(v) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }
  // The kind of the value held (no conversion: "5" is text).
  TTaskValueKind Kind() const { return static_cast<TTaskValueKind>(FValue.index()); }

  // Text as it is; an integer in decimal; "True" or "False"; a real with a
  // dot; "" for an empty value.
  std::string AsString() const;
  // An integer; a Boolean as 1 or 0; text that is a whole decimal number;
  // 0 for an empty value. Else "TOmniValue cannot be converted to int64".
  std::int64_t AsInt64() const;
  // A Boolean; an integer other than 0; text "true" or "false" in any letter
  // case, or a whole number; false for an empty value. Else "TOmniValue cannot
  // be converted to boolean".
  bool AsBoolean() const;
  // A real; an integer; text that is a number written with a dot; 0 for an
  // empty value. Else "TOmniValue cannot be converted to double".
  double AsDouble() const;

 private:
  // The alternatives in the order of TTaskValueKind.
  std::variant<std::monostate, std::string, std::int64_t, bool, double> FValue;
};

}  // namespace vel
