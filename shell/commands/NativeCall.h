#pragma once
// One call of a native function from the page: its arguments read by kind,
// the services the handlers work with, and the way back to the page. A
// handler either returns its value at once or takes the call's answer
// (Defer) and gives the value later, from the main loop; it never runs a
// nested main loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Json.h"

namespace vel {

class IHostServer;
class TErrorChannel;
class TReportServer;
struct TNativeRow;

// The value a handler gives; nothing (std::nullopt) answers undefined.
// Text results are JSON strings, JSON object/array text results the JSON
// value itself (the bridge writes it as compact text), integer, real and
// Boolean results JSON numbers and Booleans.
using TNativeResult = std::optional<TJson>;

// What the native functions reach in the program. A member that is not set
// stands for a part of the program that does not exist in this run.
struct TNativeServices {
  IHostServer* hostServer = nullptr;
  TErrorChannel* errors = nullptr;
  // The command service.
  TReportServer* reportServer = nullptr;
  // Whether the hot-folder poll runs.
  std::function<bool()> isWatchActive;
  // The target-set controller's export: the written file's path or "".
  std::function<std::string(const std::string& name)> exportTargetset;
  // Shows a file selected in the file manager.
  std::function<void(const std::string& path)> revealFile;
};

// The answer of one call: given once, by value or as a failure. An answer
// dropped without either answers undefined, so the page never waits in vain.
class TNativeAnswer {
 public:
  using TDeliver = std::function<void(const std::string& answerJson)>;
  TNativeAnswer(const TNativeRow& row, TNativeServices& services, TDeliver deliver);

  // The handler's value, converted by the row's result kind.
  void Value(const TNativeResult& value) const;
  // The handler failed: logged with its reason, the page's last error
  // becomes the call's error (the function's name, and the reason), the
  // call returns undefined.
  void Fail(const std::string& reason) const;
  bool Given() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};

class TNativeCall {
 public:
  TNativeCall(const TNativeRow& row, const TJson& arguments, TNativeServices& services, TNativeAnswer answer);

  const TNativeRow& Row() const { return FRow; }
  std::string_view Name() const;
  TNativeServices& Services() const { return FServices; }

  // Argument i by position; a missing argument reads as "", 0, 0.0, false.
  std::string Text(size_t i) const;
  int32_t Integer(size_t i) const;
  double Real(size_t i) const;
  bool Boolean(size_t i) const;
  // The text argument parsed into a JSON object; raises when it is none.
  TJson Object(size_t i) const;

  // The handler answers later through the returned answer; what it returns
  // now is ignored.
  TNativeAnswer Defer();
  bool Deferred() const { return FDeferred; }

 private:
  const TJson* At(size_t i) const;

  const TNativeRow& FRow;
  const TJson& FArguments;
  TNativeServices& FServices;
  TNativeAnswer FAnswer;
  bool FDeferred = false;
};

// A real as it travels in JSON: finite reals as numbers, the others as the
// text "NaN", "Infinity" or "-Infinity".
TJson RealToWire(double value);
// The reverse; raises for a value that is neither.
double RealFromWire(const TJson& value);

}  // namespace vel
