/*
 * Turns the page's JSON arguments into typed values and a handler's result into the answer text,
 * {"r": value}, or {} for undefined. TNativeCall lives only for the dispatch, while copies of
 * TNativeAnswer share one state and may outlive it, so the row and the services must outlive them.
 * The first answer wins: Value, Fail and the state's destructor each check the given flag. A
 * failed conversion in Value goes over to Fail, which also raises the page's last error.
 */
#include "shell/commands/NativeCall.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "shell/commands/ErrorChannel.h"
#include "shell/commands/NativeTable.h"

namespace vel {

namespace {

constexpr const char* kCallErrorTitle = "Error calling host function";
const std::string kUndefined = "{}";

TJson ResultToWire(TResultKind kind, const TJson& value) {
  switch (kind) {
    case TResultKind::Text:
      // Only a value that is no string is written as JSON: "abc" stays abc, an empty array becomes
      // the text [].
      return value.is_string() ? value : TJson(WriteJson(value));
    case TResultKind::JsonObjectText:
    case TResultKind::JsonArrayText:
      return WriteJson(value);
    case TResultKind::Integer:
      if (!value.is_number()) throw std::runtime_error("the result is no number");
      // Fractions are cut off and the value wraps to 32 bits: 12.7 gives 12, 4294967297 gives 1.
      return static_cast<int32_t>(value.get<int64_t>());
    case TResultKind::Real:
      if (!value.is_number()) throw std::runtime_error("the result is no number");
      return RealToWire(value.get<double>());
    case TResultKind::Boolean:
      if (!value.is_boolean()) throw std::runtime_error("the result is no Boolean");
      return value;
    case TResultKind::None:
      break;
  }
  return nullptr;
}

}  // namespace

TJson RealToWire(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

double RealFromWire(const TJson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  throw std::runtime_error("not a real: " + WriteJson(value));
}

struct TNativeAnswer::TState {
  const TNativeRow& row;
  TNativeServices& services;
  TDeliver deliver;
  bool given = false;

  TState(const TNativeRow& r, TNativeServices& s, TDeliver d) : row(r), services(s), deliver(std::move(d)) {}
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  void Give(const std::string& answer) {
    // Set before delivering, so an exception from deliver cannot lead to a second answer.
    given = true;
    if (deliver) deliver(answer);
  }
  ~TState() {
    if (!given) Give(kUndefined);
  }
};

TNativeAnswer::TNativeAnswer(const TNativeRow& row, TNativeServices& services, TDeliver deliver)
    : FState(std::make_shared<TState>(row, services, std::move(deliver))) {}

bool TNativeAnswer::Given() const { return FState->given; }

void TNativeAnswer::Value(const TNativeResult& value) const {
  if (FState->given) return;
  if (!value || FState->row.result == TResultKind::None) {
    FState->Give(kUndefined);
    return;
  }
  std::string answer;
  try {
    TJson wire = TJson::object();
    wire["r"] = ResultToWire(FState->row.result, *value);
    answer = WriteJson(wire);
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  FState->Give(answer);
}

void TNativeAnswer::Fail(const std::string& reason) const {
  if (FState->given) return;
  const std::string name(FState->row.name);
  spdlog::error("The host function {} failed: {}", name, reason);
  // The answer goes first: raising the error broadcasts into the page, which
  // is still waiting for this call.
  FState->Give(kUndefined);
  // The reason is the failure's own message: the page shows it as text.
  if (FState->services.errors) FState->services.errors->RaiseError(kCallErrorTitle, name, reason);
}

TNativeCall::TNativeCall(const TNativeRow& row, const TJson& arguments, TNativeServices& services,
                         TNativeAnswer answer)
    : FRow(row), FArguments(arguments), FServices(services), FAnswer(std::move(answer)) {}

std::string_view TNativeCall::Name() const { return FRow.name; }

const TJson* TNativeCall::At(size_t i) const {
  // A JSON null counts as missing, so Text, Integer, Real and Boolean return their defaults for
  // it.
  if (!FArguments.is_array() || i >= FArguments.size() || FArguments[i].is_null()) return nullptr;
  return &FArguments[i];
}

std::string TNativeCall::Text(size_t i) const {
  const TJson* v = At(i);
  if (!v) return "";
  return v->is_string() ? v->get<std::string>() : WriteJson(*v);
}

int32_t TNativeCall::Integer(size_t i) const {
  const TJson* v = At(i);
  if (!v) return 0;
  if (v->is_number_integer()) return static_cast<int32_t>(v->get<int64_t>());
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  const double d = RealFromWire(*v);
  if (!std::isfinite(d)) return 0;
  // Wraps modulo 2^32 instead of overflowing: 3000000000.5 is cut to 3000000000 and becomes
  // -1294967296. fmod first brings the value into the range of int64_t, as casting a larger real
  // would be undefined.
  return static_cast<int32_t>(static_cast<int64_t>(std::fmod(std::trunc(d), 4294967296.0)));
}

double TNativeCall::Real(size_t i) const {
  const TJson* v = At(i);
  if (!v) return 0.0;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  return RealFromWire(*v);
}

bool TNativeCall::Boolean(size_t i) const {
  const TJson* v = At(i);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  // Any non-empty text is true, even "false" and "0".
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

TJson TNativeCall::Object(size_t i) const {
  const std::string text = Text(i);
  // Without exceptions, malformed text parses to a discarded value, which is no object, so the
  // test below covers it together with a missing argument and an array.
  TJson parsed = TJson::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) throw std::runtime_error("argument " + std::to_string(i + 1) + " is no JSON object");
  return parsed;
}

TNativeAnswer TNativeCall::Defer() {
  // The returned copy shares its state with the one in DispatchNative, so if the handler still
  // throws, Fail answers and a later Value does nothing.
  FDeferred = true;
  return FAnswer;
}

}  // namespace vel
